// quorvel's ranges of p (see ranges.h). The bound 720 keeps every p above the congruence modulus and its
// divisors, which the tables of every sequence are built on.
#include "quorvel/ranges.h"

#include "quorvel/factors.h"
#include "quorvel/sequences.h"
#include "quorvel/sieve_run.h"
#include "support/checkpoint.h"
#include "support/output.h"

namespace {

constexpr uint32_t lowest_floor = 720;

bool resume_from_checkpoint(p_range &range) {
  range.resume = load_checkpoint(range.start, range.end);
  return true;
}

}  // namespace

p_floor sieve_floor() {
  if (k_max > lowest_floor) return {k_max, "the largest k"};
  return {lowest_floor, nullptr};
}

void check_given_range(uint64_t start, uint64_t end) {
  const p_floor floor = sieve_floor();
  range_fault fault = given_range_fault(start, end, floor);
  if (fault != range_fault::none) refuse_given_range(fault, {start, start, end}, floor);
}

void refuse_given_range(range_fault fault, const p_range &range, const p_floor &floor) {
  error("`-p --pmin P0' and `-P --pmax P1' must satisfy %u < P0 < P1 < 2^56. %s", static_cast<uint32_t>(floor.value),
        range_fault_reason(fault, range.start, range.end, floor, "P0", "P1", true).c_str());
}

const range_steps checkpoint_range_steps = {resume_from_checkpoint, remove_factored_terms, sieve_begin, sieve_finish,
                                            nullptr};
