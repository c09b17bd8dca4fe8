// Per-stage timers and operation counters of the baby-step giant-step kernel, for the benchmark that sets
// them against the cost of the same operations alone (bench/kernel_stages.py). Off unless the environment
// variable QUORVEL_KERNEL_STATS names a file when the first sieve run of the process starts; then every
// stage of every prime is timed and counted, and each range's totals are appended to that file. Child
// processes keep no figures (measure with -t 0). Off, every probe is one predictable branch.
#pragma once
#include <cstdint>

enum kernel_stage : uint32_t {
  ks_filter,        // Legendre filter: sequences tested
  ks_base_powers,   // e^0 .. e^Q: scaled steps
  ks_single_pows,   // g = w^baby, and L = w^m_low and u = f^Q where no order table is made: multiplications
  ks_order,         // the order table of y with the chains of L and u stepped along: scaled steps and products
  ks_residue_pows,  // the eligible sequences' values and f raised to dd: multiplications (extra: values)
  ks_targets,       // target building: targets appended (extra: lists read)
  ks_baby_powers,   // u^J for J < baby: scaled steps
  ks_hash_reset,    // clearing hash slots: slots cleared
  ks_hash_insert,   // baby steps inserted
  ks_lookups,       // targets looked up
  ks_giant_mul,     // giant-step multiplications (whole groups, as run)
  ks_stage_count
};

struct kernel_stage_figures {
  uint64_t ticks;  // time spent, in clock ticks, the probes' own cost subtracted
  uint64_t ops;    // operations, as listed above
  uint64_t extra;  // the second count, where a stage has one
};

extern bool kernel_stats_on;

// Reads QUORVEL_KERNEL_STATS (once per process) and starts the clock.
void kernel_stats_init();
// Appends the totals since the last call to the file, headed by label, and starts new totals.
void kernel_stats_write(const char *label);

// Clock ticks: the time-stamp counter on x86-64, nanoseconds elsewhere.
uint64_t kernel_stats_clock();
void kernel_stats_add(kernel_stage s, uint64_t ticks, uint64_t ops, uint64_t extra);
void kernel_stats_prime(bool eligible, bool searched);

// A probe: ks_start() before a stage, ks_stop(stage, t, ...) after it; t then holds the stop time, so
// consecutive stages can share one clock reading.
inline uint64_t ks_start() { return __builtin_expect(kernel_stats_on, 0) ? kernel_stats_clock() : 0; }
inline void ks_stop(kernel_stage s, uint64_t &t, uint64_t ops, uint64_t extra = 0) {
  if (__builtin_expect(kernel_stats_on, 0)) {
    uint64_t now = kernel_stats_clock();
    kernel_stats_add(s, now - t, ops, extra);
    t = now;
  }
}
