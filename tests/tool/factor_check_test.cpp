// The check of a factor line's claim: the verdict names the first thing wrong, and the prime test agrees with
// the test's own below 2^56.
#include <gtest/gtest.h>

#include <string>

#include "common/modular_reference.h"
#include "common/sieve_reference.h"
#include "support/factor_lines.h"
#include "tool/factor_check.h"
#include "tool/prime_test.h"

namespace {

TEST(FactorCheck, VerdictNamesTheFirstThingWrong) {
  // 3*2^5-1 = 95 = 5*19; 3*2^8+1 = 769 is prime; 2^11+5 = 2053 is prime.
  struct verdict_case {
    const char *line;
    const char *problem;  // "" when the claim holds
  };
  const verdict_case cases[] = {
      {"19 | 3*2^5-1", ""},
      {"5 | 3*2^5-1", ""},
      {"95 | 3*2^5-1", "95 is not prime"},  // divides, but is no prime
      {"7 | 3*2^5-1", "7 does not divide 3*2^5-1"},
      {"769 | 3*2^8+1", "3*2^8+1 is the prime 769 itself, not a multiple of it"},
      {"2053 | 2^11+5", "2^11+5 is the prime 2053 itself, not a multiple of it"},
      {"72057594037927936 | 3*2^5-1", "72057594037927936 is not below 2^56"},
      {"1 | 3*2^5-1", "1 is not prime"},
      {"0 | 3*2^5-1", "0 is not prime"},
  };
  for (const verdict_case &c : cases) {
    factor_line l = parse_factor_line(c.line);
    ASSERT_EQ(l.kind, factor_line::factor) << c.line;
    EXPECT_EQ(factor_problem(l.p, l.term), c.problem) << c.line;
  }
}

TEST(PrimeTest, AgreesWithTheReferenceBelow2To56) {
  for (uint64_t n = 0; n < 200000; n++) ASSERT_EQ(is_prime(n), is_prime_u64(n)) << n;
  // Strong pseudoprimes to base 2 and to several bases, Carmichael numbers, squares of primes.
  const uint64_t composites[] = {2047,           3277,           4033,          121,
                                 561,            1105,           1729,          25326001,
                                 3215031751ULL,  2152302898747ULL, 3474749660383ULL,
                                 341550071728321ULL, 4294967291ULL * 65537};
  for (uint64_t n : composites) EXPECT_EQ(is_prime(n), is_prime_u64(n)) << n;
  for (uint64_t p : modulus_test_primes()) {
    ASSERT_TRUE(is_prime(p)) << p;
    if (p < (1ULL << 28)) {
      uint64_t q = prime_above(p);
      EXPECT_FALSE(is_prime(p * q)) << p << "*" << q;
    }
  }
  ref::lcg r(56);
  for (int i = 0; i < 20000; i++) {
    uint64_t n = ((static_cast<uint64_t>(r.next()) << 32) | r.next()) & (mod64_p_limit - 1);
    ASSERT_EQ(is_prime(n), is_prime_u64(n)) << n;
  }
}

}  // namespace
