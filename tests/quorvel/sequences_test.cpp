// The sequence table: growth, names, exponent sorting, the checks that reject useless sequences, the bounds,
// and the divisor tables of 720.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <numeric>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "quorvel/sequences.h"
#include "support/settings.h"

namespace {
// The table and the form of its terms are global, so base and dual stay in force for every later
// name and check until the next call.
void clear_table(uint32_t base, int dual) {
  seq_count = 0;  // the old records leak; each test starts a table of its own
  SEQ = nullptr;
  b_term = base;
  dual_opt = dual;
}

std::vector<uint32_t> exponents(uint32_t i) { return std::vector<uint32_t>(SEQ[i].N, SEQ[i].N + SEQ[i].ncount); }
}  // namespace

TEST(SequenceTable, GrowsPastItsBlocks) {
  clear_table(2, 0);
  // The returned value is the index of the new record, so k = 1 gives 0. Even k take c = -1, which
  // is why the record of k = 200 is checked for it below.
  for (uint32_t k = 1; k <= 200; k++) EXPECT_EQ(new_sequence(k, k % 2 ? 1 : -1), k - 1);
  // The exponents go to a sequence in the middle of the table, so that growth of its list can be
  // seen to leave its neighbour 129 empty. The last one is 3 * 9999 = 29997.
  for (uint32_t n = 0; n < 10000; n++) add_exponent(130, 3 * n);
  EXPECT_EQ(seq_count, 200u);
  EXPECT_EQ(SEQ[199].k, 200u);
  EXPECT_EQ(SEQ[199].c, -1);
  EXPECT_EQ(SEQ[130].ncount, 10000u);
  EXPECT_EQ(SEQ[130].N[9999], 29997u);
  EXPECT_EQ(SEQ[129].ncount, 0u);
}

TEST(SequenceTable, Names) {
  clear_table(2, 0);
  new_sequence(3, 1);
  new_sequence(UINT32_MAX, -1);
  EXPECT_STREQ(sequence_name(0), "3*2^n+1");
  EXPECT_STREQ(sequence_name(1), "4294967295*2^n-1");
  EXPECT_STREQ(term_name(3, 1234, 1), "3*2^1234+1");
  // With every number at ten digits this is the longest name: 34 characters plus the terminator,
  // which the name buffer has to hold.
  b_term = UINT32_MAX;
  EXPECT_STREQ(term_name(UINT32_MAX, UINT32_MAX, -1), "4294967295*4294967295^4294967295-1");
  // In the dual form k moves behind the power and c gives only its sign.
  clear_table(2, 1);
  new_sequence(5, -1);
  new_sequence(7, 1);
  EXPECT_STREQ(sequence_name(0), "2^n-5");
  EXPECT_STREQ(sequence_name(1), "2^n+7");
  EXPECT_STREQ(term_name(5, 1234, -1), "2^1234-5");
  EXPECT_STREQ(term_name(5, 12, 1), "2^12+5");
}

TEST(SequenceTable, SortExponentsDropsRepeats) {
  clear_table(2, 0);
  new_sequence(3, 1);
  // The two extremes show that the order is unsigned: compared as signed, 4294967295 would be -1
  // and come before 0. Seven values go in and five remain.
  for (uint32_t n : {10u, 5u, 10u, 7u, 5u, 4294967295u, 0u}) add_exponent(0, n);
  new_sequence(5, 1);
  add_exponent(1, 9);
  new_sequence(7, 1);
  sort_exponents();
  EXPECT_EQ(exponents(0), (std::vector<uint32_t>{0, 5, 7, 10, 4294967295u}));
  EXPECT_EQ(exponents(1), (std::vector<uint32_t>{9}));
  EXPECT_EQ(SEQ[2].ncount, 0u);
}

TEST(CheckSequences, BoundsOverAllSequences) {
  clear_table(2, 0);
  // The lowest n and the largest k come from the second sequence and the highest n from the third,
  // so no single sequence supplies all the bounds.
  for (auto [k, lo, hi] : {std::tuple{3u, 50u, 90u}, {1001u, 20u, 60u}, {6u, 70u, 120u}}) {
    uint32_t i = new_sequence(k, -1);
    add_exponent(i, lo);
    add_exponent(i, hi);
  }
  check_sequences();
  EXPECT_EQ(n_min, 20u);
  EXPECT_EQ(n_max, 120u);
  EXPECT_EQ(k_max, 1001u);
  clear_table(2, 0);
  // An empty table is no error. The bounds return to their starting values, with n_min above
  // n_max, instead of keeping those of the table before.
  check_sequences();
  EXPECT_EQ(n_min, UINT32_MAX);
  EXPECT_EQ(n_max, 0u);
  EXPECT_EQ(k_max, 0u);
}

struct check_case {
  uint32_t base;
  int dual;
  uint32_t k;
  int32_t c;
  bool with_exponent;
  // The text is a regular expression, hence the escaped stars, carets and plus signs.
  const char *message;  // nullptr: the sequence passes
};

// The parity rows follow from the terms: 5*3^n+1 is odd plus odd and so even, while 4*3^n+1 is
// odd. In the dual form 2^n-6 is even for n of at least 1, and 3^n+4 is odd.
const check_case check_cases[] = {
    {2, 0, 3, 1, false, "3\\*2\\^n\\+1: Empty sequence\\."},
    {2, 0, 0, -1, true, "0\\*2\\^n-1: k\\*b\\^n\\+c must satisfy k>0\\."},
    {3, 0, 5, 1, true, "5\\*3\\^n\\+1: Every term is divisible by 2\\."},
    {3, 0, 4, 1, true, nullptr},
    {2, 0, 5, 1, true, nullptr},
    {2, 0, 8, -1, true, nullptr},
    {2, 1, 1, 1, true, "2\\^n\\+1: b\\^n\\+/-k must satisfy \\|k\\|>1\\."},
    {2, 1, 0, -1, true, "2\\^n-0: b\\^n\\+/-k must satisfy \\|k\\|>1\\."},
    {2, 1, 6, -1, true, "2\\^n-6: Every term is divisible by 2\\."},
    {3, 1, 5, 1, true, "3\\^n\\+5: Every term is divisible by 2\\."},
    {3, 1, 4, 1, true, nullptr},
    {2, 1, 3, -1, true, nullptr},
};

// GoogleTest finds this by argument type and uses it to describe a failing row.
void PrintTo(const check_case &c, std::ostream *os) {
  *os << (c.dual ? "dual" : "standard") << " b=" << c.base << " k=" << c.k << " c=" << c.c;
}

class CheckSequence : public testing::TestWithParam<check_case> {};

TEST_P(CheckSequence, PassesOrStops) {
  const check_case &c = GetParam();
  clear_table(c.base, c.dual);
  uint32_t good = new_sequence(c.base == 2 ? 3 : 4, 1);  // passes in both forms: the check goes on past it
  add_exponent(good, 12);
  uint32_t i = new_sequence(c.k, c.c);
  if (c.with_exponent) add_exponent(i, 10);
  if (c.message == nullptr) {
    check_sequences();
    // The 10 belongs to the sequence under test and the 12 to the good one, so both must have been
    // counted.
    EXPECT_EQ(n_min, 10u);
    EXPECT_EQ(n_max, 12u);
  } else {
    // error() prints on standard output; the death test reads standard error.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          check_sequences();
        },
        testing::ExitedWithCode(1), std::string("^ERROR: ") + c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CheckSequence, testing::ValuesIn(check_cases));

// Against gcd(p-1, 720) itself, for every class of p modulo 720: the odd-part rule of div_shift, and each
// divisor of 720 at its place among the divisors in increasing order.
TEST(DivisorTables, EntriesOf720) {
  fill_divisor_tables();
  // For an odd prime p, i stands for (p-1)/2 modulo 360. At i = 0 the gcd is 720 itself.
  for (uint32_t i = 0; i < 360; i++) {
    const uint32_t g = std::gcd(2 * i, 720u);  // p - 1 = 2i (mod 720)
    uint32_t twos = 0;
    while ((g >> twos) % 2 == 0) twos++;
    // An odd part above 1 stores g, a power of two from 4 up stores its negated exponent, and 2
    // stores 0. So i = 6 gives 12, i = 4 has g = 8 and gives -3, and i = 1 gives 0.
    const int want = (g >> twos) > 1 ? static_cast<int>(g) : twos >= 2 ? -static_cast<int>(twos) : 0;
    EXPECT_EQ(div_shift[i], want) << i;
  }
  uint32_t below = 0;  // divisors of 720 smaller than d
  for (uint32_t d = 1; d <= 720; d++) {
    if (720 % d != 0) continue;
    // The index counts from zero: 1 is at 0, 2 at 1, and 720 at the last place, divisor_count - 1.
    EXPECT_EQ(divisor_index[d], below) << d;
    EXPECT_EQ(divisors_720[below], d);
    below++;
  }
  EXPECT_EQ(below, divisor_count);
}
