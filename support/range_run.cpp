// One range of p through a sieve: its check, its resume and its run, the same for every mode of every
// program (see range_run.h).
#include "support/range_run.h"

#include <cstdarg>
#include <cstdio>

#include "support/events.h"
#include "support/mod64.h"
#include "support/progress.h"
#include "support/settings.h"

namespace {

using ull = unsigned long long;

// Text past 199 characters is cut off, since vsnprintf never writes beyond the array and always
// terminates it. The format attribute has the compiler check the arguments, so 64-bit values are
// passed as ull to match %llu.
__attribute__((format(printf, 1, 2))) std::string formatted(const char *fmt, ...) {
  char text[200];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

// The run of the current range [p_min, p_max] through the program's kernel.
bool sieve_range(const range_steps &steps) {
  prime_callback per_prime = steps.begin();
  prime_sieve_init(p_max);
  sieve_started();
  prime_sieve(p_min, p_max, per_prime);
  uint64_t stopped_at = p_max;
  // Without a finish step, stopped_at is left alone and the range counts as complete.
  bool complete = steps.finish == nullptr || steps.finish(&stopped_at);
  // A complete range reports p_max even if finish wrote another value to stopped_at.
  sieve_stopped(complete ? "range is complete" : "range is incomplete", complete ? p_max : stopped_at, complete);
  prime_sieve_free();
  if (steps.release != nullptr) steps.release();
  return complete;
}

}  // namespace

range_fault range_fault_of(uint64_t start, uint64_t end, const p_floor &floor) {
  // The floor itself is refused: with a floor of 720, a start of 720 fails and 721 passes.
  if (start <= floor.value) return range_fault::start_too_low;
  if (end >= mod64_p_limit) return range_fault::end_too_high;
  if (start >= end) return range_fault::empty;
  return range_fault::none;
}

range_fault given_range_fault(uint64_t start, uint64_t end, const p_floor &floor) {
  if (start != 0 && start <= floor.value) return range_fault::start_too_low;
  if (end >= mod64_p_limit) return range_fault::end_too_high;
  // Both bounds must be given before their order counts: start 1000 with end 0 passes here, but
  // range_fault_of calls it empty.
  if (start != 0 && end != 0 && start >= end) return range_fault::empty;
  return range_fault::none;
}

std::string range_fault_reason(range_fault fault, uint64_t start, uint64_t end, const p_floor &floor,
                               const char *start_name, const char *end_name, bool zero_means_missing) {
  switch (fault) {
    case range_fault::none: return "";
    case range_fault::start_too_low:
      if (start == 0 && zero_means_missing) return formatted("%s is not given.", start_name);
      if (floor.what != nullptr)
        return formatted("%s=%llu is not above %s, %llu.", start_name, ull{start}, floor.what, ull{floor.value});
      return formatted("%s=%llu is not above %llu.", start_name, ull{start}, ull{floor.value});
    case range_fault::end_too_high:
      return formatted("%s=%llu is not below 2^%u.", end_name, ull{end}, mod64_p_bits);
    case range_fault::empty:
      // An end of 0 arrives here as empty, because a start above the floor is at least 1.
      if (end == 0 && zero_means_missing) return formatted("%s is not given.", end_name);
      return formatted("%s=%llu is not below %s=%llu.", start_name, ull{start}, end_name, ull{end});
  }
  return "";
}

bool run_range(const p_range &range, const p_floor &floor, const range_steps &steps, range_refusal refuse) {
  range_fault fault = range_fault_of(range.start, range.end, floor);
  // Nothing after this call stops a faulty range, so refuse must not return.
  if (fault != range_fault::none) refuse(fault, range, floor);
  range_start = range.start;
  p_max = range.end;
  // Cleared before the resume step, which may restore the count of earlier runs; clearing it later
  // would lose that count.
  factor_count = 0;
  p_range resumed = range;
  // The resume point when there is no resume step, or when that step leaves it unchanged.
  resumed.resume = range.start;
  bool pending = steps.resume == nullptr || steps.resume(resumed);
  p_min = resumed.resume;
  if (steps.prepare != nullptr) steps.prepare();
  // A range with nothing left counts as complete, without EV_RESTART and without begin, finish or
  // release being called.
  if (!pending) return true;
  raise_event(EV_RESTART);
  return sieve_range(steps);
}
