// Factor lines: the reader takes every form the suite writes and nothing else; the term's residue, the
// prime-term test and the verdict on a claim agree with the test's own modular arithmetic.
#include <gtest/gtest.h>

#include <string>

#include "common/modular_reference.h"
#include "e2e/sieve_reference.h"
#include "tool/factor_line.h"
#include "tool/prime_test.h"

namespace {

struct parsed_case {
  const char *text;
  uint64_t p;
  factor_term term;
  const char *canonical;
};

const parsed_case factor_cases[] = {
    {"1234567 | 3*2^1234+1", 1234567, {false, 3, 2, 1234, +1}, "1234567 | 3*2^1234+1"},
    {"7 | 3*2^5-1", 7, {false, 3, 2, 5, -1}, "7 | 3*2^5-1"},
    {"1000003 | 2^1234+5", 1000003, {true, 5, 2, 1234, +1}, "1000003 | 2^1234+5"},
    {"1000003 | 6^99-7", 1000003, {true, 7, 6, 99, -1}, "1000003 | 6^99-7"},
    {"2000003 | 1001*2^1001+1", 2000003, {false, 1001, 2, 1001, +1}, "2000003 | 1001*2^1001+1"},
    // merrowin -m: the MultiSieve form, the same factor.
    {"(1001*2^1001+1)%2000003", 2000003, {false, 1001, 2, 1001, +1}, "2000003 | 1001*2^1001+1"},
    // The wrapper's CR LF (and the CR CR LF of a file that had CR LF already), blanks around the bar.
    {"7 | 3*2^5-1\r", 7, {false, 3, 2, 5, -1}, "7 | 3*2^5-1"},
    {"7 | 3*2^5-1\r\r", 7, {false, 3, 2, 5, -1}, "7 | 3*2^5-1"},
    {"  7  |  3*2^5-1  ", 7, {false, 3, 2, 5, -1}, "7 | 3*2^5-1"},
    // Widths: p up to 64 bits (the verdict then says "not below 2^56"), exponents beyond 32 bits.
    {"18446744073709551615 | 3*2^5-1", 18446744073709551615ULL, {false, 3, 2, 5, -1},
     "18446744073709551615 | 3*2^5-1"},
    {"1000003 | 4294967295*4294967295^8589934592+1", 1000003, {false, 4294967295u, 4294967295u, 8589934592ULL, +1},
     "1000003 | 4294967295*4294967295^8589934592+1"},
};

TEST(FactorLine, ReadsEveryFormTheSuiteWrites) {
  for (const parsed_case &c : factor_cases) {
    SCOPED_TRACE(c.text);
    factor_line l = parse_factor_line(c.text);
    ASSERT_EQ(l.kind, factor_line::factor);
    EXPECT_EQ(l.p, c.p);
    EXPECT_EQ(l.term.dual, c.term.dual);
    EXPECT_EQ(l.term.k, c.term.k);
    EXPECT_EQ(l.term.b, c.term.b);
    EXPECT_EQ(l.term.n, c.term.n);
    EXPECT_EQ(l.term.c, c.term.c);
    EXPECT_EQ(factor_text(l.p, l.term), c.canonical);
  }
  EXPECT_EQ(parse_factor_line("no factors").kind, factor_line::no_factors);
  EXPECT_EQ(parse_factor_line("no factors\r").kind, factor_line::no_factors);
  EXPECT_EQ(parse_factor_line("").kind, factor_line::blank);
  EXPECT_EQ(parse_factor_line(" \t\r").kind, factor_line::blank);
}

TEST(FactorLine, RefusesWhatTheSuiteNeverWrites) {
  const char *malformed[] = {
      "7 | 3*2^5",                       // no sign: a line cut short
      "7 | 3*2^5+",                      // the same
      "7 | 3*2^5+2",                     // standard form with |c| != 1
      "7 | 3*2^5+1 junk",                // text after the term
      "7 3*2^5+1",                       // no bar
      "| 3*2^5+1",                       // no p
      "-7 | 3*2^5+1",                    // signed p
      "0x7 | 3*2^5+1",                   // not decimal
      "18446744073709551616 | 3*2^5-1",  // p beyond 64 bits
      "7 | 4294967296*2^5-1",            // k beyond 32 bits
      "7 | 3*1^5-1",                     // base below 2
      "7 | 3*2^-5-1",                    // negative exponent
      "(2^5+7)%13",                      // MultiSieve form of a dual term: never written
      "(3*2^5-1)%",                      // no p
      "(3*2^5-1)%7 x",                   // text after p
      "no factors found",                // not the marker
      "7 | 3 * 2^5-1",                   // blanks inside the term
  };
  for (const char *text : malformed) EXPECT_EQ(parse_factor_line(text).kind, factor_line::malformed) << text;
}

// The term modulo p by the test's own arithmetic.
uint64_t reference_term_mod(const factor_term &t, uint64_t p) {
  uint64_t x = ref::powmod(t.b, t.n, p), k = t.k % p;
  if (t.dual) return t.c > 0 ? (x + k) % p : (x + p - k) % p;
  uint64_t v = ref::mulmod(x, k, p);
  return t.c > 0 ? (v + 1) % p : (v + p - 1) % p;
}

TEST(FactorLine, TermResidueEqualsDirectExponentiation) {
  ref::lcg r(21);
  std::vector<uint64_t> primes = {2, 3, 5, 7, 11, 13, 1009, 65537, 4294967291ULL, 4294967311ULL};
  for (uint64_t p : modulus_test_primes()) primes.push_back(p);
  for (uint64_t p : primes) {
    for (int i = 0; i < 40; i++) {
      factor_term t{(i & 1) != 0, r.next() | (i < 4 ? 0u : 1u), 2 + r.next() % 1000, r.next() % 100000,
                    (i & 2) != 0 ? +1 : -1};
      if (i % 8 == 0) t.b = static_cast<uint32_t>(p < UINT32_MAX ? p : 2);  // p divides b
      if (i % 8 == 1) t.n = 0;
      if (i % 8 == 2) t.k = static_cast<uint32_t>(p % 4294967296ULL);  // p divides k when p < 2^32
      ASSERT_EQ(term_mod(t, p), reference_term_mod(t, p)) << factor_text(p, t);
    }
  }
}

TEST(FactorLine, TermEqualToPIsTold) {
  struct equal_case {
    factor_term t;
    uint64_t p;
    bool equal;
  };
  const equal_case cases[] = {
      {{false, 3, 2, 8, +1}, 769, true},         // 3*2^8+1
      {{true, 5, 2, 10, -1}, 1019, true},        // 2^10-5
      {{false, 2, 3, 2, -1}, 17, true},          // Woodall 2*3^2-1
      {{false, 1, 2, 0, +1}, 2, true},           // 1*2^0+1
      {{false, 3, 2, 8, +1}, 257, false},        // a divisor of another term, not the term
      {{false, 3, 2, 8, -1}, 769, false},        // 767
      {{false, 1, 2, 63, -1}, 9223372036854775807ULL, true},  // 2^63-1 (a claim verify refuses as >= 2^56)
      {{false, 1, 2, 64, -1}, 9223372036854775807ULL, false}, // 2^64-1 does not fit: never p
      {{false, 3, 2, 65, +1}, 769, false},       // n > 64: too large to be p
  };
  for (const equal_case &c : cases) EXPECT_EQ(term_equals(c.t, c.p), c.equal) << factor_text(c.p, c.t);
}

TEST(FactorLine, VerdictNamesTheFirstThingWrong) {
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
    uint64_t n = ((static_cast<uint64_t>(r.next()) << 32) | r.next()) & (p_limit - 1);
    ASSERT_EQ(is_prime(n), is_prime_u64(n)) << n;
  }
}

}  // namespace
