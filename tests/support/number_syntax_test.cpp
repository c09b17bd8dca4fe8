// The suite's number syntax, as every program reads it (-p, -P, -n, -N, quorvel's -S, merrowin's -s, the
// tool's values, the wrapper's look at -p and -P): base-0 integers or decimal mantissas with an optional power
// of ten, whole values only, within a limit of 64 or 32 bits, and each refusal with its reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "support/number_syntax.h"
#include "support/option_parsing.h"

namespace {

struct number_case {
  const char *text;
  uint64_t limit;
  uint64_t value;      // when accepted
  const char *reason;  // nullptr: accepted
};

const number_case cases[] = {
    // Integers in C syntax, with a power of ten.
    {"1e3", UINT64_MAX, 1000, nullptr},
    {"25E9", UINT64_MAX, 25000000000ull, nullptr},
    {"5e", UINT64_MAX, 5, nullptr},
    {"1e+3", UINT64_MAX, 1000, nullptr},
    {" \t7", UINT64_MAX, 7, nullptr},
    {"0x10e2", UINT64_MAX, 0x10e2, nullptr},  // in hexadecimal the e is a digit
    {"010", UINT64_MAX, 8, nullptr},
    {"1e0x1", UINT64_MAX, 10, nullptr},  // the exponent in base 0 too
    {"0e99999999999999999", UINT64_MAX, 0, nullptr},
    {"18446744073709551615", UINT64_MAX, UINT64_MAX, nullptr},
    {"1844674407370955161e1", UINT64_MAX, 18446744073709551610ull, nullptr},
    {"4294967295", UINT32_MAX, UINT32_MAX, nullptr},
    {"429496729e1", UINT32_MAX, 4294967290u, nullptr},
    // Decimal mantissas: whole values only, always in base ten.
    {"1.5e9", UINT64_MAX, 1500000000, nullptr},
    {"2.25e3", UINT64_MAX, 2250, nullptr},
    {"2.250e2", UINT64_MAX, 225, nullptr},  // trailing zeros of the fraction do not count
    {"1.0", UINT64_MAX, 1, nullptr},
    {"0.5e1", UINT64_MAX, 5, nullptr},
    {".5e1", UINT64_MAX, 5, nullptr},
    {"7.e2", UINT64_MAX, 700, nullptr},
    {"010.5e1", UINT64_MAX, 105, nullptr},  // a point makes it decimal
    {"0.0e99999999999999999", UINT64_MAX, 0, nullptr},
    {"1.8446744073709551615e19", UINT64_MAX, UINT64_MAX, nullptr},
    {"4.294967295e9", UINT32_MAX, UINT32_MAX, nullptr},
    {"1.5E+9", UINT64_MAX, 1500000000, nullptr},
    // Malformed.
    {"12x", UINT64_MAX, 0, "is malformed"},
    {"1e3x", UINT64_MAX, 0, "is malformed"},
    {"e3", UINT64_MAX, 0, "is malformed"},  // no number at all
    {"", UINT64_MAX, 0, "is malformed"},
    {"abc", UINT32_MAX, 0, "is malformed"},
    {"-5", UINT64_MAX, 0, "is malformed"},  // no sign: strtoull would wrap it to 2^64-5
    {"+5", UINT64_MAX, 0, "is malformed"},
    {"1e-3", UINT64_MAX, 0, "is malformed"},
    {"1e+", UINT64_MAX, 0, "is malformed"},
    {"1e 3", UINT64_MAX, 0, "is malformed"},
    {"1.5", UINT64_MAX, 0, "is malformed"},
    {"1.5e0", UINT64_MAX, 0, "is malformed"},
    {"1.2345e3", UINT64_MAX, 0, "is malformed"},
    {"1.5e", UINT64_MAX, 0, "is malformed"},
    {"1.5e9x", UINT64_MAX, 0, "is malformed"},
    {"1.5.0e9", UINT64_MAX, 0, "is malformed"},
    {".", UINT64_MAX, 0, "is malformed"},
    {".e3", UINT64_MAX, 0, "is malformed"},
    {"0x1.8e1", UINT64_MAX, 0, "is malformed"},  // no fraction in hexadecimal
    {"1,5e9", UINT64_MAX, 0, "is malformed"},
    {"09", UINT64_MAX, 0, "is malformed"},  // not octal
    // Out of range.
    {"99999999999999999999", UINT64_MAX, 0, "is out of range"},
    {"99999999999999999999x", UINT64_MAX, 0, "is out of range"},  // the overflow is told first
    {"2e19", UINT64_MAX, 0, "is out of range"},
    {"1e99999999999999999999", UINT64_MAX, 0, "is out of range"},
    {"4294967296", UINT32_MAX, 0, "is out of range"},
    {"1e10", UINT32_MAX, 0, "is out of range"},
    {"1.5e19", UINT64_MAX, 15000000000000000000ull, nullptr},
    {"1.9e19", UINT64_MAX, 0, "is out of range"},
    {"1.8446744073709551616e19", UINT64_MAX, 0, "is out of range"},
    {"4.294967296e9", UINT32_MAX, 0, "is out of range"},
    {"99999999999999999999.5e1", UINT64_MAX, 0, "is out of range"},
    {"1.00000000000000000000001e30", UINT64_MAX, 0, "is out of range"},
    {"0.5e99999999999999999999", UINT64_MAX, 0, "is out of range"},
};

// The death test's message as a regular expression that matches only itself ("+" and "." are in the texts).
std::string literally(const std::string &text) {
  std::string out;
  for (char ch : text) {
    if (std::string("\\.+*?()[]{}|^$").find(ch) != std::string::npos) out += '\\';
    out += ch;
  }
  return out;
}

TEST(NumberSyntax, AcceptedValues) {
  for (const number_case &c : cases) {
    if (c.reason != nullptr) continue;
    EXPECT_EQ(parse_number('p', c.text, c.limit), c.value) << c.text;
  }
}

TEST(NumberSyntaxDeathTest, RefusedValuesEndTheProgramWithTheReason) {
  for (const number_case &c : cases) {
    if (c.reason == nullptr) continue;
    EXPECT_EXIT(
        {
          dup2(2, 1);
          parse_number('p', c.text, c.limit);
        },
        testing::ExitedWithCode(1), literally(std::string("ERROR: -p ") + c.text + ": argument " + c.reason + "."))
        << c.text;
  }
}

// Within a list ("3,1.5e3-2e3") the number stops where it cannot go on, and the caller judges the rest.
TEST(NumberSyntax, StopsAtTheFirstCharacterThatCannotContinueIt) {
  const struct {
    const char *text;
    uint64_t value;
    const char *rest;
  } stops[] = {{"1.5e3-2e3", 1500, "-2e3"}, {"3,5", 3, ",5"}, {"0x1f,2", 31, ",2"}, {"7 8", 7, " 8"}};
  for (const auto &s : stops) {
    number_reading r = read_number(s.text, UINT64_MAX);
    EXPECT_EQ(r.error, number_error::none) << s.text;
    EXPECT_EQ(r.value, s.value) << s.text;
    EXPECT_STREQ(r.end, s.rest) << s.text;
  }
}

}  // namespace
