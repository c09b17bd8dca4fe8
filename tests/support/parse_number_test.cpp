// The bounds' number syntax (-p, -P, -n, -N): base-0 numbers with an optional power of ten, within a limit of
// 64 or 32 bits, and each refusal with its reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "support/option_parsing.h"

namespace {

TEST(ParseNumber, AcceptedValues) {
  const struct {
    const char *text;
    uint64_t limit, value;
  } cases[] = {
      {"1e3", UINT64_MAX, 1000},
      {"25E9", UINT64_MAX, 25000000000ull},
      {"5e", UINT64_MAX, 5},
      {" \t7", UINT64_MAX, 7},
      {"0x10e2", UINT64_MAX, 0x10e2},  // in hexadecimal the e is a digit
      {"010", UINT64_MAX, 8},
      {"1e0x1", UINT64_MAX, 10},       // the exponent in base 0 too
      {"0e99999999999999999", UINT64_MAX, 0},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"1844674407370955161e1", UINT64_MAX, 18446744073709551610ull},
      {"4294967295", UINT32_MAX, UINT32_MAX},
      {"429496729e1", UINT32_MAX, 4294967290u},
  };
  for (const auto &c : cases) EXPECT_EQ(parse_number('p', c.text, c.limit), c.value) << c.text;
}

TEST(ParseNumberDeathTest, RefusedValuesEndTheProgramWithTheReason) {
  const struct {
    const char *text;
    uint64_t limit;
    const char *reason;
  } cases[] = {
      {"12x", UINT64_MAX, "is malformed"},
      {"1e3x", UINT64_MAX, "is malformed"},
      {"e3", UINT64_MAX, "is malformed"},  // no number at all
      {"", UINT64_MAX, "is malformed"},
      {"99999999999999999999", UINT64_MAX, "is out of range"},
      {"2e19", UINT64_MAX, "is out of range"},
      {"1e99999999999999999999", UINT64_MAX, "is out of range"},
      {"4294967296", UINT32_MAX, "is out of range"},
      {"1e10", UINT32_MAX, "is out of range"},
  };
  for (const auto &c : cases)
    EXPECT_EXIT(
        {
          dup2(2, 1);
          parse_number('p', c.text, c.limit);
        },
        testing::ExitedWithCode(1), std::string("ERROR: -p ") + c.text + ": argument " + c.reason)
        << c.text;
}

}  // namespace
