// The cut of a p range into workunits, and the check of the sieve options a workunit's command line may hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run_program.h"
#include "tool/sieve_options.h"
#include "tool/split.h"

namespace {

TEST(SplitRange, CoversTheRangeExactlyInPiecesOfAtLeastTwo) {
  struct range_case {
    uint64_t p0, p1, count;
  };
  const range_case cases[] = {
      {1000, 2000, 10},       {1000, 2000, 1},      {1001, 1006, 2},        {1001, 1007, 3},
      {3, 1000003, 7},        {1000000000000ULL, 2000000000000ULL, 997},
      {(1ULL << 56) - 3000001, (1ULL << 56) - 1, 1000000}, {721, (1ULL << 56) - 1, 999999},
  };
  for (const range_case &c : cases) {
    SCOPED_TRACE(std::to_string(c.p0) + ".." + std::to_string(c.p1) + " in " + std::to_string(c.count));
    std::vector<value_range> pieces = split_range(c.p0, c.p1, c.count);
    ASSERT_EQ(pieces.size(), c.count);
    EXPECT_EQ(pieces.front().first, c.p0);
    EXPECT_EQ(pieces.back().last, c.p1);
    uint64_t shortest = UINT64_MAX, longest = 0;
    for (size_t i = 0; i < pieces.size(); i++) {
      ASSERT_GT(pieces[i].last, pieces[i].first) << "piece " << i << ": the sieves need P0 < P1";
      if (i > 0) {
        ASSERT_EQ(pieces[i].first, pieces[i - 1].last + 1) << "piece " << i;
      }
      uint64_t length = pieces[i].last - pieces[i].first + 1;
      shortest = std::min(shortest, length);
      longest = std::max(longest, length);
    }
    EXPECT_LE(longest - shortest, 2u) << "pieces of even size";
  }
  // Round bounds where the range has them.
  std::vector<value_range> round = split_range(1000000000000ULL, 2000000000000ULL, 10);
  EXPECT_EQ(round[1].first, 1100000000000ULL);
  EXPECT_EQ(round[0].last, 1099999999999ULL);
  // Too short for the count: every piece needs two numbers.
  EXPECT_TRUE(split_range(1000, 1003, 2).empty());
  EXPECT_FALSE(split_range(1000, 1004, 2).empty());
  EXPECT_TRUE(split_range(1000, 2000, 0).empty());
  EXPECT_TRUE(split_range(2000, 1000, 1).empty());
}

struct option_case {
  sieve_program program;
  std::vector<std::string> args;
  bool dat;
  std::string problem;  // a part of the message, "" when the line is fine
};

TEST(WorkunitOptions, AcceptWhatRunsAsOneTaskAndRefuseWhatBreaksIt) {
  const sieve_program q = sieve_program::quorvel, m = sieve_program::merrowin;
  const option_case cases[] = {
      {q, {}, false, ""},
      {q, {"-S", "60", "-q", "--L2-cache=512", "-t", "0", "-Q720"}, false, ""},
      {q, {"-qvS60"}, false, ""},          // a cluster with an attached argument
      {q, {"--sav", "60"}, false, ""},     // a unique prefix of --save
      {q, {"-r", "-S", "60"}, true, ""},   // a dat file needs its sign
      {q, {"-S", "60"}, true, "dat file"},
      {q, {"-s", "-r"}, true, "together"},
      {q, {"-s"}, false, "ABCD"},
      {q, {"-u", "2"}, false, "--uid"},
      {q, {"--factors=x.txt"}, false, "--factors"},
      {q, {"-qf", "x.txt"}, false, "--factors"},  // hidden in a cluster
      {q, {"--fac", "x.txt"}, false, "--factors"},
      {q, {"-j"}, false, "--sobistrator"},
      {q, {"-t", "2"}, false, "--threads"},
      {q, {"-t2"}, false, "--threads"},
      {q, {"-p", "1e9"}, false, "--pmin"},
      {q, {"-i", "x"}, false, "--input"},
      {q, {"-y"}, false, "unknown option `-y'"},
      {q, {"--nonsense"}, false, "unknown"},
      {q, {"--s"}, false, "ambiguous"},  // sierpinski, save, scale-giant, skip-cubic, sobistrator
      {q, {"-S"}, false, "needs an argument"},
      {q, {"stray"}, false, "no option"},
      {m, {"-m", "-s", "1", "--neon"}, false, ""},
      {m, {"-c", "cp.txt"}, false, "--checkpoint"},
      {m, {"-w", "w.txt"}, false, "--work"},
      {m, {"-k", "known.txt"}, false, "--known"},
      {m, {"-f", "f.txt"}, false, "--factors"},
      {m, {"-u", "x"}, false, "--uid"},
      {m, {"-j"}, false, "unknown option `-j'"},
  };
  for (const option_case &c : cases) {
    std::string joined;
    for (const std::string &a : c.args) joined += a + " ";
    std::string problem = workunit_option_problem(c.program, c.args, c.dat);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "") << joined;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << joined << ": " << problem;
    }
  }
}

// The option tables against the programs' own usage texts, so that the walk cannot drift from them: every
// option line of -h is in the table with its letter and whether it takes an argument, and every table entry
// is in the usage text (merrowin keeps --novfp and --neon out of it; they are tried on the program).
TEST(WorkunitOptions, TablesMatchTheProgramsUsageTexts) {
  struct program_case {
    sieve_program program;
    const char *binary;
    std::vector<std::string> unlisted;
  };
  const program_case programs[] = {{sieve_program::quorvel, QV_QUORVEL_BIN, {}},
                                   {sieve_program::merrowin, QV_MERROWIN_BIN, {"novfp", "neon"}}};
  for (const program_case &pc : programs) {
    temp_dir dir;
    program_result r = run_program(pc.binary, {"-h"}, dir.path());
    ASSERT_EQ(r.exit_status, 0);
    std::vector<std::string> seen;
    for (const std::string &line : lines_of(r.output)) {
      // " -i --input FILE       Read ..." or "    --neon             Use ...".
      size_t dash = line.find("--");
      if (line.empty() || line[0] != ' ' || dash == std::string::npos || line.find_first_not_of(' ') + 4 < dash)
        continue;
      std::string rest = line.substr(dash + 2);
      std::string name = rest.substr(0, rest.find(' '));
      size_t after = rest.find(' ');
      bool argument = after != std::string::npos && after + 1 < rest.size() && rest[after + 1] != ' ';
      char letter = line[line.find_first_not_of(' ')] == '-' && line[line.find_first_not_of(' ') + 1] != '-'
                        ? line[line.find_first_not_of(' ') + 1]
                        : 0;
      const sieve_option *found = nullptr;
      for (const sieve_option &o : sieve_options(pc.program))
        if (name == o.name) found = &o;
      ASSERT_NE(found, nullptr) << "--" << name << " of " << pc.binary;
      EXPECT_EQ(found->letter, letter) << "--" << name;
      EXPECT_EQ(found->argument, argument) << "--" << name;
      seen.push_back(name);
    }
    for (const sieve_option &o : sieve_options(pc.program)) {
      bool listed = std::find(seen.begin(), seen.end(), o.name) != seen.end();
      bool unlisted = std::find(pc.unlisted.begin(), pc.unlisted.end(), o.name) != pc.unlisted.end();
      EXPECT_TRUE(listed || unlisted) << "--" << o.name << " is not in the usage text of " << pc.binary;
      if (unlisted) {
        EXPECT_EQ(run_program(pc.binary, {"--" + std::string(o.name), "-h"}, dir.path()).exit_status, 0) << o.name;
      }
    }
  }
}

}  // namespace
