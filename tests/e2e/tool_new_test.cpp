// quorvel-tool new for both sieves: the file holds exactly the terms of the definition without a prime
// factor up to the first p the sieve accepts (brute force; a term that is such a prime stays), says "Sieved
// to" that p, and the sieve started on it with no -p runs from there at once, its factors equal to the
// brute force. Definitions quorvel refuses are refused with quorvel's message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tool_sieves.h"

namespace {

using namespace tool_test;

using k_ranges = std::vector<std::pair<uint32_t, uint32_t>>;

// The definition's terms: every k of the ranges that quorvel takes, with the signs asked for.
ref::sieve_file definition(uint32_t base, bool dual, const k_ranges &ks, std::vector<int> signs, uint32_t n0,
                           uint32_t n1) {
  ref::sieve_file f{base, dual, {}};
  std::vector<uint32_t> all;
  for (auto [k0, k1] : ks)
    for (uint32_t k = k0; k <= k1; k++) all.push_back(k);
  for (uint32_t k : all) {
    bool takes = dual ? k >= 2 && k % 2 != base % 2 : !(base % 2 == 1 && k % 2 == 1);
    if (!takes) continue;
    for (int c : signs) {
      ref::sequence s{k, c, {}};
      for (uint32_t n = n0; n <= n1; n++) s.n.push_back(n);
      f.seqs.push_back(s);
    }
  }
  return f;
}

struct quorvel_case {
  const char *name;
  std::vector<std::string> args;  // after "new -o new.abcd"
  uint32_t base;
  bool dual;
  k_ranges ks;
  std::vector<int> signs;
  uint32_t n0, n1;
  uint64_t depth;  // max(k_max, 720) + 1
};

void PrintTo(const quorvel_case &c, std::ostream *os) { *os << c.name; }

class ToolNewQuorvel : public ::testing::TestWithParam<quorvel_case> {};

TEST_P(ToolNewQuorvel, MakesTheSievedFileAndQuorvelStartsOnIt) {
  const quorvel_case &c = GetParam();
  temp_dir dir;
  std::vector<std::string> args = {"new", "-o", "new.abcd"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  program_result r = tool(args, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.output;

  // Plus and minus sequences of one k are written in the order the definition lists them.
  ref::sieve_file want = survivors(definition(c.base, c.dual, c.ks, c.signs, c.n0, c.n1), c.depth);
  std::string text = want.abcd();
  text.insert(text.find('\n'), " // Sieved to " + std::to_string(c.depth));
  ASSERT_EQ(dir.read("new.abcd"), text);

  const uint64_t p_end = slow_build() ? 30000 : 100000;
  program_result run = run_program(QV_QUORVEL_BIN, {"-i", "new.abcd", "-P", std::to_string(p_end), "-q"}, dir.path());
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find(std::to_string(c.depth) + " <= p <= " + std::to_string(p_end)), std::string::npos)
      << "quorvel starts at the file's depth\n"
      << run.output;
  EXPECT_EQ(factor_lines(dir.read("factors.txt")), proper_first_factors(want, c.depth, p_end));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ToolNewQuorvel,
    ::testing::Values(
        quorvel_case{"riesel_base2", {"-k", "3-41", "-n", "1", "-N", "300", "-r"}, 2, false, {{3, 41}}, {-1}, 1, 300,
                     721},
        quorvel_case{"both_signs_base10", {"-k", "4,6,10-12", "-b", "10", "-n", "2", "-N", "200"}, 10, false,
                     {{4, 4}, {6, 6}, {10, 12}}, {+1, -1}, 2, 200, 721},
        // Odd base: only even k; k above 720 raises the bound.
        quorvel_case{"sierpinski_base3", {"-k", "2-20,1000", "-b", "3", "-n", "1", "-N", "150", "-s"}, 3, false,
                     {{2, 20}, {1000, 1000}}, {+1}, 1, 150, 1001},
        quorvel_case{"dual_base2", {"-d", "-k", "3-25", "-n", "1", "-N", "300"}, 2, true, {{3, 25}}, {+1, -1}, 1, 300,
                     721}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ToolNew, MerrowinFileOfCullenAndWoodallTerms) {
  struct merrowin_case {
    std::vector<std::string> args;
    uint32_t base;
    bool woodall, cullen;
    uint32_t n0, n1;
  };
  const merrowin_case cases[] = {
      {{"-b", "3", "-n", "2", "-N", "800"}, 3, true, true, 2, 800},  // odd base: p = 2 takes the odd n
      {{"-n", "10", "-N", "700", "-C"}, 2, false, true, 10, 700},
  };
  for (const merrowin_case &c : cases) {
    temp_dir dir;
    std::vector<std::string> args = {"new", "--app", "merrowin", "-o", "new.abc"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    program_result r = tool(args, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.output;
    cw::sieve all{c.base, {}};
    for (uint32_t n = c.n0; n <= c.n1; n++) {
      if (c.woodall) all.n[0].push_back(n);
      if (c.cullen) all.n[1].push_back(n);
    }
    const uint64_t depth = std::max(c.n1, c.base) + 1;
    cw::sieve want = survivors(all, depth);
    std::vector<std::string> lines = lines_of(dir.read("new.abc"));
    ASSERT_FALSE(lines.empty());
    std::string b = std::to_string(c.base);
    EXPECT_EQ(lines[0], (c.woodall ? "ABC $a*" + b + "^$a$b" : "ABC $a*" + b + "^$a+1") + " // Sieved to " +
                            std::to_string(depth));
    std::string body;
    for (int i = 0; i < 2; i++)
      for (uint32_t n : want.n[i]) body += std::to_string(n) + (c.woodall ? (i == 0 ? " -1" : " +1") : "") + "\n";
    std::string file = dir.read("new.abc");
    EXPECT_EQ(file.substr(file.find('\n') + 1), body);

    const uint64_t p_end = slow_build() ? 30000 : 100000;
    program_result run = run_program(QV_MERROWIN_BIN, {"-i", "new.abc", "-P", std::to_string(p_end), "-q"}, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(dir.read("factors.txt"), cw::expected_factors(want, ref::primes_between(depth, p_end)));
  }
}

TEST(ToolNew, RefusesWhatTheSieveWouldRefuse) {
  struct refusal_case {
    std::vector<std::string> args;
    std::string message;
  };
  const refusal_case cases[] = {
      {{"-k", "3", "-b", "3", "-n", "1", "-N", "10"}, "ERROR: 3*3^n+1: Every term is divisible by 2."},
      {{"-d", "-k", "4", "-n", "1", "-N", "10"}, "ERROR: 2^n+4: Every term is divisible by 2."},
      {{"-d", "-k", "1", "-n", "1", "-N", "10"}, "ERROR: 2^n+1: b^n+/-k must satisfy |k|>1."},
      {{"-k", "3", "-n", "10", "-N", "5"}, "ERROR: -n --nmin N0 and -N --nmax N1 must satisfy 1 <= N0 <= N1."},
      {{"-n", "1", "-N", "5"}, "ERROR: new --app quorvel needs -k with the k of the sequences."},
      {{"--app", "merrowin", "-k", "3", "-n", "1", "-N", "50"}, "not for --app merrowin"},
      {{"--app", "merrowin", "-W", "-n", "2", "-N", "5"}, "merrowin needs at least 4"},  // 7 and 23 remain
      {{"-k", "12x", "-n", "1", "-N", "5"}, "ERROR: -k 12x: argument is malformed."},
      {{"-k", "3", "-n", "1", "-N", "1.5"}, "ERROR: -N 1.5: argument is malformed."},
      {{"--app", "sieve", "-n", "1", "-N", "5"}, "ERROR: --app sieve: argument is neither quorvel nor merrowin."},
  };
  for (const refusal_case &c : cases) {
    temp_dir dir;
    std::vector<std::string> args = {"new", "-o", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    program_result r = tool(args, dir.path());
    EXPECT_EQ(r.exit_status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(dir.exists("out"));
  }
}

}  // namespace
