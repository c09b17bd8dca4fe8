// Per-stage timers and operation counters of the kernel (see kernel_stats.h). The cost of one probe (a clock
// reading) is measured at start-up and taken off every interval, so that stages with many short intervals
// (the giant steps) are not overstated.
#include "quorvel/kernel_stats.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "support/files.h"
#include "support/output.h"

bool kernel_stats_on = false;

namespace {

const char *const stage_names[ks_stage_count] = {
    "filter",      "base_powers", "single_pows", "order_table", "residue_pows", "targets",
    "baby_powers", "hash_reset",  "hash_insert", "lookups",     "giant_mul",
};

const char *stats_file = nullptr;
bool initialised = false;
kernel_stage_figures figures[ks_stage_count];
uint64_t primes, eligible_primes, searched_primes;
uint64_t probe_ticks;  // the cost of one clock reading
// The clock against wall time, for ticks per nanosecond.
uint64_t start_ticks;
std::chrono::steady_clock::time_point start_time;

}  // namespace

uint64_t kernel_stats_clock() {
#if defined(__x86_64__)
  return __rdtsc();
#else
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
#endif
}

void kernel_stats_init() {
  if (initialised) return;
  initialised = true;
  const char *name = getenv("QUORVEL_KERNEL_STATS");
  if (name == nullptr || *name == 0) return;
  stats_file = name;
  // The smallest of many back-to-back readings is what a probe adds to an interval.
  uint64_t best = UINT64_MAX;
  for (int i = 0; i < 1000; i++) {
    uint64_t a = kernel_stats_clock(), b = kernel_stats_clock();
    if (b - a < best) best = b - a;
  }
  probe_ticks = best;
  start_ticks = kernel_stats_clock();
  start_time = std::chrono::steady_clock::now();
  kernel_stats_on = true;
}

void kernel_stats_add(kernel_stage s, uint64_t ticks, uint64_t ops, uint64_t extra) {
  kernel_stage_figures &f = figures[s];
  f.ticks += ticks > probe_ticks ? ticks - probe_ticks : 0;
  f.ops += ops;
  f.extra += extra;
}

void kernel_stats_prime(bool eligible, bool searched) {
  primes++;
  eligible_primes += eligible;
  searched_primes += searched;
}

void kernel_stats_write(const char *label) {
  if (!kernel_stats_on) return;
  double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start_time).count();
  double ticks = static_cast<double>(kernel_stats_clock() - start_ticks);
  double ns_per_tick = ticks > 0 ? ns / ticks : 1;
  FILE *f = safe_fopen(stats_file, "a", warning);
  if (f != nullptr) {
    fprintf(f, "run %s primes %llu eligible %llu searched %llu\n", label, static_cast<unsigned long long>(primes),
            static_cast<unsigned long long>(eligible_primes), static_cast<unsigned long long>(searched_primes));
    for (uint32_t s = 0; s < ks_stage_count; s++)
      fprintf(f, "stage %s ns %.0f ops %llu extra %llu\n", stage_names[s], figures[s].ticks * ns_per_tick,
              static_cast<unsigned long long>(figures[s].ops), static_cast<unsigned long long>(figures[s].extra));
    safe_fclose(f, stats_file);
  }
  memset(figures, 0, sizeof figures);
  primes = eligible_primes = searched_primes = 0;
}
