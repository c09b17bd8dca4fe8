// Factor lines read back: the three line forms and what is not one, the divisibility check against direct
// modular exponentiation here, and a factors file read back for a range (the range's lines only, a false
// line left out with a warning, an unterminated last line not read, no file or a named pipe giving nothing).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/capture.h"
#include "common/modular_reference.h"
#include "common/run_program.h"
#include "support/factor_lines.h"
#include "support/output.h"

namespace {

TEST(FactorLines, ParsesEveryFormAndNothingElse) {
  struct parse_case {
    const char *line;
    bool ok;
    factor_record want;
  };
  const parse_case table[] = {
      {"1013 | 1002*2^1002+1\n", true, {1013, 1002, 2, 1002, 1, false}},
      {"4294967311 | 5*3^4294967296-1", true, {4294967311ULL, 5, 3, 4294967296ULL, -1, false}},
      {"97 | 2^30-4294967295\r\n", true, {97, 1, 2, 30, -4294967295LL, true}},
      {"  97 |  7^3+1234  \n", true, {97, 1, 7, 3, 1234, true}},
      {"(12*5^12+1)%1000003\n", true, {1000003, 12, 5, 12, 1, false}},
      {"18446744073709551615 | 1*2^1+1", true, {18446744073709551615ULL, 1, 2, 1, 1, false}},
      {"no factors\n", false, {}},
      {"", false, {}},
      {"1013 | 3*2^12\n", false, {}},           // no c
      {"1013 | 3*2^12+1 more\n", false, {}},   // text after the term
      {"1013 3*2^12+1\n", false, {}},          // no bar
      {"1013 | 3*2^-12+1\n", false, {}},
      {"1013 | -3*2^12+1\n", false, {}},
      {"18446744073709551616 | 3*2^5+1\n", false, {}},  // p beyond 64 bits
      {"7 | 4294967296*2^5+1\n", false, {}},            // k beyond 32 bits
      {"7 | 3*4294967296^5+1\n", false, {}},            // b beyond 32 bits
      {"7 | 3*2^5+4294967296\n", false, {}},            // c beyond 32 bits
      {"(12*5^12+1)%\n", false, {}},
      {"(12*5^12+1)1000003\n", false, {}},
      {"(12*5^12+1%1000003\n", false, {}},
  };
  for (const parse_case &c : table) {
    factor_record r = {};
    EXPECT_EQ(parse_factor_line(c.line, &r), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(r.p, c.want.p) << c.line;
    EXPECT_EQ(r.k, c.want.k) << c.line;
    EXPECT_EQ(r.b, c.want.b) << c.line;
    EXPECT_EQ(r.n, c.want.n) << c.line;
    EXPECT_EQ(r.c, c.want.c) << c.line;
    EXPECT_EQ(r.dual, c.want.dual) << c.line;
  }
}

// k*b^n+c mod p by the reference arithmetic; c may be negative and any size up to 32 bits.
bool reference_divides(uint64_t p, uint64_t k, uint64_t b, uint64_t n, int64_t c) {
  uint64_t t = ref_mulmod(ref_powmod(b % p, n, p), k % p, p);
  uint64_t c_mod = c >= 0 ? static_cast<uint64_t>(c) % p : (p - static_cast<uint64_t>(-c) % p) % p;
  return (t + c_mod) % p == 0;
}

TEST(FactorLines, DivisibilityAgreesWithDirectExponentiation) {
  int divided = 0;
  // Small primes (at or below k, b and |c| too) and primes around 2^32, 2^48 and just below 2^56.
  std::vector<uint64_t> primes = {3, 5, 7, 11, 13, 97, 1009};
  for (uint64_t around : {1ULL << 32, 1ULL << 48, (1ULL << 56) - 1000})
    for (uint64_t p = prime_above(around - 200); p < around + 200 && p < (1ULL << 56); p = prime_above(p)) primes.push_back(p);
  for (uint64_t p : primes)
    for (uint64_t b : {2ULL, 3ULL, 10ULL, 1000003ULL})
      for (uint64_t n : {1ULL, 2ULL, 17ULL, 1000ULL, 4294967297ULL})
        for (uint64_t k : {1ULL, 3ULL, 4294967295ULL}) {
          // The c that make p divide the term (where they fit in 32 bits), a neighbour, and +-1.
          const uint64_t t = ref_mulmod(ref_powmod(b % p, n, p), k % p, p);
          std::vector<int64_t> cs = {1, -1};
          if (t != 0 && t <= UINT32_MAX) cs.insert(cs.end(), {-static_cast<int64_t>(t), 1 - static_cast<int64_t>(t)});
          if (p - t <= UINT32_MAX) cs.push_back(static_cast<int64_t>(p - t));
          for (int64_t c : cs) {
            if (c == 0) continue;
            factor_record r = {p, static_cast<uint32_t>(k), static_cast<uint32_t>(b), n, c, false};
            bool want = reference_divides(p, k, b, n, c);
            EXPECT_EQ(factor_divides(r), want) << p << " | " << k << "*" << b << "^" << n << (c > 0 ? "+" : "") << c;
            divided += want;
          }
        }
  EXPECT_GT(divided, 20);
  // What cannot be a prime of the sieve divides nothing.
  for (uint64_t p : {0ULL, 1ULL, 2ULL, 1ULL << 56, 1ULL << 60}) EXPECT_FALSE(factor_divides({p, 1, 2, 1, 1, false})) << p;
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
  std::vector<factor_record> got;
  std::string out = captured([&] { got = read_factor_lines(path.c_str(), 7, 1013); });
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].p, 1013u);
  EXPECT_EQ(got[0].k, 1002u);
  EXPECT_EQ(got[1].p, 7u);
  EXPECT_TRUE(got[1].dual);
  EXPECT_EQ(got[1].c, 6);
  EXPECT_EQ(out, "WARNING: Ignoring a factor that does not divide in `" + path + "': 11 | 2^3+6\n");
  // Reading changes nothing.
  EXPECT_EQ(dir.read("factors.txt"), text);
}

TEST_F(ReadFactorLines, AnUnterminatedLastLineIsNotRead) {
  // Complete, the last line would be a true factor: 7 | 2^3+13 (21).
  for (const char *last : {"7 | 2^3+13", "7 | 2^3+1"}) {
    const std::string text = std::string("7 | 2^3+6\n") + last;
    dir.write("factors.txt", text);
    std::vector<factor_record> got;
    EXPECT_EQ(captured([&] { got = read_factor_lines(path.c_str(), 3, 2000); }), "") << last;
    ASSERT_EQ(got.size(), 1u) << last;
    EXPECT_EQ(got[0].c, 6) << last;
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
