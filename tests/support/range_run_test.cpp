// The one check of a range's bounds at its edges (the floor itself and 2^56 refused, the values next to them
// accepted), what a command line alone can be refused for, and a range run whose resume finds nothing left:
// it becomes the current range, is prepared (the factors read back) and is not sieved.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/mod64.h"
#include "support/range_run.h"
#include "support/settings.h"

namespace {

constexpr uint64_t limit = uint64_t{1} << 56;

TEST(RangeRun, BoundsAtTheirEdges) {
  struct bounds_case {
    uint64_t start, end, floor;
    range_fault whole, given;  // range_fault_of, given_range_fault
  };
  const bounds_case cases[] = {
      {721, 722, 720, range_fault::none, range_fault::none},
      {721, limit - 1, 720, range_fault::none, range_fault::none},
      {720, 1000, 720, range_fault::start_too_low, range_fault::start_too_low},
      {0, 1000, 720, range_fault::start_too_low, range_fault::none},  // no start yet: the file may give one
      {1000, limit, 720, range_fault::end_too_high, range_fault::end_too_high},
      {0, limit, 720, range_fault::start_too_low, range_fault::end_too_high},
      {1000, 1000, 720, range_fault::empty, range_fault::empty},
      {2000, 1000, 720, range_fault::empty, range_fault::empty},
      {1000, 0, 720, range_fault::empty, range_fault::none},  // no end yet: the mode that needs one says so
  };
  for (const bounds_case &c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    EXPECT_EQ(range_fault_of(c.start, c.end, {c.floor, nullptr}), c.whole);
    EXPECT_EQ(given_range_fault(c.start, c.end, {c.floor, nullptr}), c.given);
  }
}

TEST(RangeRun, ReasonsNameTheBound) {
  const p_floor k{5000, "the largest k"}, plain{720, nullptr};
  EXPECT_EQ(range_fault_reason(range_fault::start_too_low, 4000, 9000, k, "P0", "P1", true),
            "P0=4000 is not above the largest k, 5000.");
  EXPECT_EQ(range_fault_reason(range_fault::start_too_low, 0, 9000, plain, "P0", "P1", true), "P0 is not given.");
  EXPECT_EQ(range_fault_reason(range_fault::start_too_low, 0, 9000, plain, "pmin", "pmax", false),
            "pmin=0 is not above 720.");
  EXPECT_EQ(range_fault_reason(range_fault::end_too_high, 1000, limit, plain, "P0", "P1", true),
            "P1=72057594037927936 is not below 2^56.");
  EXPECT_EQ(range_fault_reason(range_fault::empty, 9000, 0, plain, "P0", "P1", true), "P1 is not given.");
  EXPECT_EQ(range_fault_reason(range_fault::empty, 9000, 9000, plain, "pmin", "pmax", false),
            "pmin=9000 is not below pmax=9000.");
}

// What the steps saw.
struct seen_steps {
  uint64_t resumed_start = 0, resumed_end = 0;
  uint64_t range_start_at_resume = 0, p_max_at_resume = 0;
  uint32_t factor_count_at_resume = 1;
  bool prepared = false, begun = false;
} seen;

bool nothing_left(p_range &range) {
  seen.resumed_start = range.start;
  seen.resumed_end = range.end;
  seen.range_start_at_resume = range_start;
  seen.p_max_at_resume = p_max;
  seen.factor_count_at_resume = factor_count;
  range.resume = range.end;
  return false;
}
void prepare() { seen.prepared = true; }
prime_callback begin() {
  seen.begun = true;
  return nullptr;
}
[[noreturn]] void refuse(range_fault, const p_range &, const p_floor &) { abort(); }

TEST(RangeRun, ARangeWithNothingLeftIsPreparedButNotSieved) {
  factor_count = 7;  // a count of an earlier range
  p_range range;
  range.start = 1000;
  range.end = 5000;
  const range_steps steps = {nothing_left, prepare, begin, nullptr, nullptr};
  EXPECT_TRUE(run_range(range, {720, nullptr}, steps, refuse));
  EXPECT_EQ(seen.resumed_start, 1000u);
  EXPECT_EQ(seen.resumed_end, 5000u);
  EXPECT_EQ(seen.range_start_at_resume, 1000u);
  EXPECT_EQ(seen.p_max_at_resume, 5000u);
  EXPECT_EQ(seen.factor_count_at_resume, 0u);
  EXPECT_EQ(p_min, 5000u);
  EXPECT_TRUE(seen.prepared);
  EXPECT_FALSE(seen.begun);
}

TEST(RangeRunDeath, ABadRangeIsRefusedWithItsFault) {
  auto refuse_exit = [](range_fault fault, const p_range &, const p_floor &) {
    exit(fault == range_fault::end_too_high ? 3 : 4);
  };
  const range_steps steps = {nothing_left, prepare, begin, nullptr, nullptr};
  p_range range;
  range.start = 1000;
  range.end = limit;
  EXPECT_EXIT(run_range(range, {720, nullptr}, steps, refuse_exit), testing::ExitedWithCode(3), "");
}

}  // namespace
