// One range of p through a sieve: the range record, the one check of its bounds (with the bound at fault
// and why), and the run that takes a range from where an earlier start left it to its end. A program's
// modes (a range on the command line, a work file, a status file and its queue) only produce ranges and
// hand each one here with the program's steps.
#pragma once
#include <cstdint>
#include <string>

#include "support/prime_sieve.h"

// A range of p: begun at start (the base of the progress fraction, of the factors read back and of the done
// record), sieved from resume (start, or where an earlier run stopped) up to end.
struct p_range {
  uint64_t start = 0;
  uint64_t resume = 0;
  uint64_t end = 0;
};

// Every p of a range must lie above value: the program's lower bound, and what sets it ("the largest k");
// none when the value speaks for itself.
struct p_floor {
  uint64_t value = 0;
  const char *what = nullptr;
};

// What is wrong with a range, the first of these that holds: the start at or below the floor, the end at or
// above 2^56, the start not below the end.
enum class range_fault { none, start_too_low, end_too_high, empty };

range_fault range_fault_of(uint64_t start, uint64_t end, const p_floor &floor);
// The bounds a command line alone can settle, before the input file gives the rest: a start of 0 is not
// given yet (the file may give it) and is not checked, nor is the order of a start without an end (the
// mode that needs one says so once the file is read).
range_fault given_range_fault(uint64_t start, uint64_t end, const p_floor &floor);
// The bound at fault and why, named start_name and end_name ("P0", "P1"): "P0=500 is not above 720.". A
// start or end of 0 reads "P0 is not given." when zero_means_missing (a command line's range).
std::string range_fault_reason(range_fault fault, uint64_t start, uint64_t end, const p_floor &floor,
                               const char *start_name, const char *end_name, bool zero_means_missing);

// A program's part in a range run; a null step means nothing to do.
struct range_steps {
  // Where the range stands (a checkpoint, a status file, a done record): sets range.resume and restores what
  // the earlier runs counted; false when nothing of the range is left to sieve.
  bool (*resume)(p_range &range);
  // After the resume, also when nothing is left: the terms whose factors were found before leave the sieve.
  void (*prepare)();
  // Before the first prime: the kernel (and any helper process) set up; returns the per-prime operation.
  prime_callback (*begin)();
  // After the last prime: false when the range ended incomplete, with *stopped_at the p every prime below
  // which is done; null: the range is complete.
  bool (*finish)(uint64_t *stopped_at);
  // After the run's end messages: what begin built is released.
  void (*release)();
};

// The refusal of a range whose bounds fail: says which mode's range and why; does not return.
using range_refusal = void (*)(range_fault fault, const p_range &range, const p_floor &floor);

// Runs one range: checks its bounds against floor (refuse on a fault), makes it the current range
// (range_start, p_max; factor_count 0), resumes it (p_min), prepares, raises EV_RESTART so that the timers
// and rates start from the resume point, and sieves it to its end (sieve_started, the primes, sieve_stopped,
// which writes or removes the checkpoint). Returns false when the range ended incomplete.
bool run_range(const p_range &range, const p_floor &floor, const range_steps &steps, range_refusal refuse);
