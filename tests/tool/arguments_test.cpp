// The tool's lists of values and ranges (-k 3,5,11-99): each value in the suite's number syntax, the ranges
// increasing, and every bad list refused for the whole argument.
#include "tool/arguments.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

TEST(RangeList, ValuesAndRangesInTheNumberSyntax) {
  // A single value becomes a range whose two ends are equal, the same result as 7-7. Exponents,
  // fractions that come out whole and hexadecimal are taken on either side of the dash: 1.5e3 is
  // 1500, 0x10 is 16.
  const struct {
    const char *text;
    std::vector<value_range> ranges;
  } cases[] = {
      {"3", {{3, 3}}},
      {"3,5,11-99", {{3, 3}, {5, 5}, {11, 99}}},
      {"1e3-1.5e3,0x10", {{1000, 1500}, {16, 16}}},
      {"7-7", {{7, 7}}},
  };
  for (const auto &c : cases) {
    std::vector<value_range> got = range_list_argument('k', c.text, UINT32_MAX);
    // Stops here on a wrong count, since the loop indexes both lists by the size of the first.
    ASSERT_EQ(got.size(), c.ranges.size()) << c.text;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].first, c.ranges[i].first) << c.text;
      EXPECT_EQ(got[i].last, c.ranges[i].last) << c.text;
    }
  }
}

TEST(RangeListDeathTest, BadListsAreRefusedWhole) {
  // An empty item, a fraction or a descending range spoils the list, and 5e-7 is not read as 5 to
  // 7. 4294967296 is one above the maximum passed in.
  const struct {
    const char *text, *reason;
  } cases[] = {
      {"3,,5", "is malformed"},   {"5-3", "is malformed"},      {"3,1.5", "is malformed"},
      {"3;5", "is malformed"},    {"5e-7", "is malformed"},     {"3,", "is malformed"},
      {"-3", "is malformed"},     {"4294967296", "is out of range"}, {"1-5e9", "is out of range"},
  };
  for (const auto &c : cases)
    EXPECT_EXIT(
        {
          dup2(2, 1);
          range_list_argument('k', c.text, UINT32_MAX);
        },
        testing::ExitedWithCode(1), std::string("ERROR: -k ") + c.text + ": argument " + c.reason)
        << c.text;
}

}  // namespace
