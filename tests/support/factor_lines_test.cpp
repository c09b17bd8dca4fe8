// Factor lines: the reader takes every form the suite writes and nothing else; the term's residue, the
// prime-term test and the divisibility check agree with the test's own modular arithmetic; a factors file
// read back for a range gives the range's lines only, a false line left out with a warning, an unterminated
// last line not read, no file or a named pipe nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/capture.h"
#include "common/modular_reference.h"
#include "common/run_program.h"
#include "common/sieve_reference.h"
#include "support/factor_lines.h"
#include "support/output.h"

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
    // As a factors file holds them: with their line ends.
    {"1013 | 1002*2^1002+1\n", 1013, {false, 1002, 2, 1002, +1}, "1013 | 1002*2^1002+1"},
    {"97 | 2^30-4294967295\r\n", 97, {true, 4294967295u, 2, 30, -1}, "97 | 2^30-4294967295"},
    {"  97 |  7^3+1234  \n", 97, {true, 1234, 7, 3, +1}, "97 | 7^3+1234"},
    {"(12*5^12+1)%1000003\n", 1000003, {false, 12, 5, 12, +1}, "1000003 | 12*5^12+1"},
};

TEST(FactorLines, ReadsEveryFormTheSuiteWrites) {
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
  EXPECT_EQ(parse_factor_line("no factors\n").kind, factor_line::no_factors);
  EXPECT_EQ(parse_factor_line("\r\n").kind, factor_line::blank);
}

TEST(FactorLines, RefusesWhatTheSuiteNeverWrites) {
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
      "1013 | 3*2^12\n",                 // no c
      "1013 | -3*2^12+1\n",              // signed k
      "7 | 3*4294967296^5+1\n",          // b beyond 32 bits
      "7 | 2^5+4294967296\n",            // dual k beyond 32 bits
      "(12*5^12+1)1000003\n",            // no '%'
      "(12*5^12+1%1000003\n",            // no ')'
      "1013 | 3*2^12+1\n7 | 3*2^5-1",    // a line end inside the line
  };
  for (const char *text : malformed) EXPECT_EQ(parse_factor_line(text).kind, factor_line::malformed) << text;
}

// The term modulo p by the test's own arithmetic.
uint64_t reference_term_mod(const factor_term &t, uint64_t p) {
  uint64_t x = ref_powmod(t.b, t.n, p), k = t.k % p;
  if (t.dual) return t.c > 0 ? (x + k) % p : (x + p - k) % p;
  uint64_t v = ref_mulmod(x, k, p);
  return t.c > 0 ? (v + 1) % p : (v + p - 1) % p;
}

TEST(FactorLines, TermResidueEqualsDirectExponentiation) {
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

TEST(FactorLines, TermEqualToPIsTold) {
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

// k*b^n+c or b^n+c*k mod p by the reference arithmetic.
bool reference_divides(uint64_t p, const factor_term &t) {
  uint64_t x = ref_powmod(t.b % p, t.n, p);
  uint64_t v = t.dual ? x : ref_mulmod(x, t.k % p, p);
  uint64_t add = t.dual ? t.k % p : 1;
  return (t.c > 0 ? (v + add) % p : (v + p - add) % p) == 0;
}

TEST(FactorLines, DivisibilityAgreesWithDirectExponentiation) {
  int divided = 0;
  // Small primes (at or below k, b and the dual k too) and primes around 2^32, 2^48 and just below 2^56.
  std::vector<uint64_t> primes = {3, 5, 7, 11, 13, 97, 1009};
  for (uint64_t around : {1ULL << 32, 1ULL << 48, (1ULL << 56) - 1000})
    for (uint64_t p = prime_above(around - 200); p < around + 200 && p < (1ULL << 56); p = prime_above(p)) primes.push_back(p);
  for (uint64_t p : primes)
    for (uint32_t b : {2u, 3u, 10u, 1000003u})
      for (uint64_t n : {1ULL, 2ULL, 17ULL, 1000ULL, 4294967297ULL}) {
        std::vector<factor_term> terms;
        for (uint32_t k : {1u, 3u, 4294967295u})
          for (int32_t c : {+1, -1}) terms.push_back({false, k, b, n, c});
        // The dual k that make p divide b^n+k or b^n-k (where they fit in 32 bits), a neighbour, and 1.
        const uint64_t x = ref_powmod(b % p, n, p);
        std::vector<uint64_t> ks = {1};
        if (x != 0 && x <= UINT32_MAX) ks.insert(ks.end(), {x, x + 1});
        if (p - x <= UINT32_MAX) ks.push_back(p - x);
        for (uint64_t k : ks)
          for (int32_t c : {+1, -1})
            if (k <= UINT32_MAX) terms.push_back({true, static_cast<uint32_t>(k), b, n, c});
        for (const factor_term &t : terms) {
          bool want = reference_divides(p, t);
          EXPECT_EQ(factor_divides(p, t), want) << factor_text(p, t);
          divided += want;
        }
      }
  EXPECT_GT(divided, 20);
  // What cannot be a prime of the sieve divides nothing.
  for (uint64_t p : {0ULL, 1ULL, 2ULL, 1ULL << 56, 1ULL << 60})
    EXPECT_FALSE(factor_divides(p, {false, 1, 2, 1, 1})) << p;
}

class ReadFactorLines : public testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("factors.txt");
    log_file_name = nullptr;
  }
  temp_dir dir;
  std::string path;
};

TEST_F(ReadFactorLines, TheRangesTrueLinesInTheFilesOrder) {
  const std::string text =
      "5 | 3*2^1-1\n"           // true, below the range
      "1013 | 1002*2^1002+1\n"  // true, in the range
      "no factors\n"
      "7 | 2^3+6\n"              // true (14), in the range, dual form
      "11 | 2^3+6\n"             // false, in the range
      "(2^2-1)%3\n"              // true, below
      "1019 | 1*2^1+1\n"         // false, above: not looked at
      "(1*2^1+1)%3\n";           // true, below
  dir.write("factors.txt", text);
  std::vector<factor_line> got;
  std::string out = captured([&] { got = read_factor_lines(path.c_str(), 7, 1013); });
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].p, 1013u);
  EXPECT_EQ(got[0].term.k, 1002u);
  EXPECT_EQ(got[1].p, 7u);
  EXPECT_TRUE(got[1].term.dual);
  EXPECT_EQ(got[1].term.k, 6u);
  EXPECT_EQ(out, "WARNING: Ignoring a factor that does not divide in `" + path + "': 11 | 2^3+6\n");
  // Reading changes nothing.
  EXPECT_EQ(dir.read("factors.txt"), text);
}

TEST_F(ReadFactorLines, AnUnterminatedLastLineIsNotRead) {
  // Complete, the last line would be a true factor: 7 | 2^3+13 (21).
  for (const char *last : {"7 | 2^3+13", "7 | 2^3+1"}) {
    const std::string text = std::string("7 | 2^3+6\n") + last;
    dir.write("factors.txt", text);
    std::vector<factor_line> got;
    EXPECT_EQ(captured([&] { got = read_factor_lines(path.c_str(), 3, 2000); }), "") << last;
    ASSERT_EQ(got.size(), 1u) << last;
    EXPECT_EQ(got[0].term.k, 6u) << last;
    EXPECT_EQ(dir.read("factors.txt"), text) << last;
  }
}

TEST_F(ReadFactorLines, NoFileOrANamedPipeGivesNothing) {
  EXPECT_TRUE(read_factor_lines(path.c_str(), 3, 2000).empty());
  EXPECT_FALSE(dir.exists("factors.txt"));
  // A pipe without a writer would hold an open for reading: it is not waited for.
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  EXPECT_TRUE(read_factor_lines(path.c_str(), 3, 2000).empty());
}

TEST_F(ReadFactorLines, LastLineIsTheWholeLastLine) {
  struct last_case {
    const char *text;
    bool is;
  };
  const last_case table[] = {
      {"no factors\n", true},
      {"7 | 2^3+6\nno factors\n", true},
      {"no factors\r\n", false},
      {"no factors", false},            // unterminated
      {"xno factors\n", false},
      {"no factors\n7 | 2^3+6\n", false},
      {"\n", false},
      {"", false},
  };
  for (const last_case &c : table) {
    dir.write("factors.txt", c.text);
    EXPECT_EQ(last_line_is(path.c_str(), "no factors"), c.is) << c.text;
  }
  unlink(path.c_str());
  EXPECT_FALSE(last_line_is(path.c_str(), "no factors"));
}

}  // namespace
