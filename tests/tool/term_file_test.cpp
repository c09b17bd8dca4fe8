// Term files through the programs' readers and back: each format read from a fixture as the sieves read it,
// written in its own form (ABCD first exponents and differences, the depth in the first header; dat with its
// preamble and "+" differences; ABC in each header form) and read back to the same terms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run_program.h"
#include "tool/term_file.h"

namespace {

using seqs = std::vector<term_sequence>;

void expect_same(const seqs &got, const seqs &want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(got[i].k, want[i].k) << i;
    EXPECT_EQ(got[i].c, want[i].c) << i;
    EXPECT_EQ(got[i].n, want[i].n) << i;
  }
}

struct round_trip_case {
  const char *name;
  const char *text;
  term_format format;
  int32_t dat_sign;
  uint32_t base;
  bool dual;
  uint64_t sieved_to;
  seqs terms;           // what the reader gives (k unused in ABC files)
  const char *written;  // the file written back after the first term of every sequence is taken out
};

void PrintTo(const round_trip_case &c, std::ostream *os) { *os << c.name; }

const round_trip_case cases[] = {
    {"abcd", "ABCD 3*2^$a-1 [100] // Sieved to 5000\n10\n5\nABCD 5*2^$a+1 [7]\n3\n", term_format::abcd, 0, 2, false,
     5000, {{3, -1, {100, 110, 115}}, {5, +1, {7, 10}}},
     "ABCD 3*2^$a-1 [110] // Sieved to 5000\n5\nABCD 5*2^$a+1 [10]\n"},
    {"abcd_dual", "ABCD 1*6^$a+7 [10]\n2\n4\nABCD 1*6^$a-11 [3]\n1\n", term_format::abcd, 0, 6, true, 0,
     {{7, +1, {10, 12, 16}}, {11, -1, {3, 4}}}, "ABCD 1*6^$a+7 [12]\n4\nABCD 1*6^$a-11 [4]\n"},
    {"dat", "1234567\nk=3\n5\n+2\n+3\nk=5\n+4\n", term_format::dat, +1, 2, false, 0,
     {{3, +1, {5, 7, 10}}, {5, +1, {4}}}, "1234567\nk=3\n7\n+3\n"},
    {"abc_line_sign", "ABC $a*2^$a$b // Sieved to 1000000\n1001 +1\n1005 -1\n1010 -1\n1013 +1\n",
     term_format::abc, 0, 2, false, 1000000, {{0, -1, {1005, 1010}}, {0, +1, {1001, 1013}}},
     "ABC $a*2^$a$b // Sieved to 1000000\n1010 -1\n1013 +1\n"},
    {"abc_fixed_sign", "ABC $a*3^$a+1\n5\n9\n20\n", term_format::abc, 0, 3, false, 0, {{0, +1, {5, 9, 20}}},
     "ABC $a*3^$a+1\n9\n20\n"},
    {"abc_general", "ABC $a*$b^$a$c // CW Sieved to: 777\n7 5 1\n4 5 -1\n3 5 1\n", term_format::abc, 0, 5, false,
     777, {{0, -1, {4}}, {0, +1, {3, 7}}}, "ABC $a*$b^$a$c // CW Sieved to: 777\n7 5 +1\n"},
};

class TermFile : public ::testing::TestWithParam<round_trip_case> {};

TEST_P(TermFile, ReadsWithTheSievesReaderAndWritesItsOwnFormBack) {
  const round_trip_case &c = GetParam();
  temp_dir dir;
  dir.write("in", c.text);
  term_file f = read_term_file(dir.file("in").c_str(), c.dat_sign);
  EXPECT_EQ(f.format, c.format);
  EXPECT_EQ(f.base, c.base);
  EXPECT_EQ(f.dual, c.dual);
  EXPECT_EQ(f.sieved_to, c.sieved_to);
  expect_same(f.seqs, c.terms);

  for (term_sequence &s : f.seqs) s.n.erase(s.n.begin());
  write_term_file(f, dir.file("out").c_str());
  EXPECT_EQ(dir.read("out"), c.written);
  term_file back = read_term_file(dir.file("out").c_str(), c.dat_sign);
  seqs left;
  for (const term_sequence &s : f.seqs)
    if (!s.n.empty()) left.push_back(s);
  expect_same(back.seqs, left);
  EXPECT_EQ(back.sieved_to, c.format == term_format::dat ? 0 : c.sieved_to);
}

INSTANTIATE_TEST_SUITE_P(Formats, TermFile, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TermFile, SieveFloorIsTheBoundEveryPMustExceed) {
  term_file q;
  q.format = term_format::abcd;
  q.base = 2;
  q.seqs = {{3, +1, {10}}, {5, -1, {20}}};
  EXPECT_EQ(q.sieve_floor(), 720u);
  q.seqs.push_back({100001, -1, {5}});
  EXPECT_EQ(q.sieve_floor(), 100001u);
  term_file m;
  m.format = term_format::abc;
  m.base = 7;
  m.seqs = {{0, -1, {3, 50}}, {0, +1, {4, 40}}};
  EXPECT_EQ(m.sieve_floor(), 50u);
  m.base = 70;
  EXPECT_EQ(m.sieve_floor(), 70u);
}

}  // namespace
