// Bad ranges in both sieves: each refusal names the bound at fault and why, after the program's own message.
// What the command line alone gets wrong is refused before the input file is read, so these cases run without
// one (a refusal after the read would say that the file cannot be opened); the bounds that need the file's
// terms (the largest k, the largest n, the base, a "Sieved to" value) are refused after the read.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "e2e/screen_lines.h"

namespace {

struct range_case {
  const char *name;
  const char *program;
  std::vector<std::string> args;
  std::string input;  // the input file's text; empty: no input file
  std::string error;
};

const std::string quorvel_bounds = "ERROR: `-p --pmin P0' and `-P --pmax P1' must satisfy ";
const std::string merrowin_bounds = "ERROR: Sieve range P0 <= p <= P1 must be in ";

// quorvel's input: k up to 4999 (above 720); merrowin's: n = 10..13, base 2.
const std::string large_k_file = "ABCD 4999*2^$a+1 [12]\n4\n";
const std::string abc_file = "ABC $a*2^$a+1\n10\n11\n12\n13\n";

const range_case cases[] = {
    // Before the input file: quorvel.
    {"quorvel_start_at_720", QV_QUORVEL_BIN, {"-p", "720", "-P", "1e6"}, "",
     quorvel_bounds + "720 < P0 < P1 < 2^56. P0=720 is not above 720."},
    {"quorvel_end_at_2p56", QV_QUORVEL_BIN, {"-p", "1000", "-P", "72057594037927936"}, "",
     quorvel_bounds + "720 < P0 < P1 < 2^56. P1=72057594037927936 is not below 2^56."},
    {"quorvel_end_above_2p56_alone", QV_QUORVEL_BIN, {"-P", "1e17"}, "",
     quorvel_bounds + "720 < P0 < P1 < 2^56. P1=100000000000000000 is not below 2^56."},
    {"quorvel_empty", QV_QUORVEL_BIN, {"-p", "5000", "-P", "5000"}, "",
     quorvel_bounds + "720 < P0 < P1 < 2^56. P0=5000 is not below P1=5000."},
    {"quorvel_reversed", QV_QUORVEL_BIN, {"-p", "9000", "-P", "5000"}, "",
     quorvel_bounds + "720 < P0 < P1 < 2^56. P0=9000 is not below P1=5000."},
    {"quorvel_sobistrator", QV_QUORVEL_BIN, {"-j", "-p", "700", "-P", "5000"}, "",
     quorvel_bounds + "720 < P0 < P1 < 2^56. P0=700 is not above 720."},
    // After it: quorvel.
    {"quorvel_start_at_k_max", QV_QUORVEL_BIN, {"-p", "4999", "-P", "1e6"}, large_k_file,
     quorvel_bounds + "4999 < P0 < P1 < 2^56. P0=4999 is not above the largest k, 4999."},
    {"quorvel_no_end", QV_QUORVEL_BIN, {"-p", "5000"}, "ABCD 3*2^$a+1 [12]\n4\n",
     quorvel_bounds + "720 < P0 < P1 < 2^56. P1 is not given."},
    {"quorvel_no_start", QV_QUORVEL_BIN, {"-P", "1e6"}, "ABCD 3*2^$a+1 [12]\n4\n",
     quorvel_bounds + "720 < P0 < P1 < 2^56. P0 is not given."},
    {"quorvel_depth_not_below_end", QV_QUORVEL_BIN, {"-P", "1e6"}, "ABCD 3*2^$a+1 [12] // Sieved to 2000000\n4\n",
     quorvel_bounds + "720 < P0 < P1 < 2^56. P0=2000000 is not below P1=1000000."},
    // Before the input file: merrowin (the base is at least 2, or what -b says).
    {"merrowin_end_at_2p56", QV_MERROWIN_BIN, {"-P", "72057594037927936"}, "",
     merrowin_bounds + "2 < P0 < P1 < 2^56. P1=72057594037927936 is not below 2^56."},
    {"merrowin_empty", QV_MERROWIN_BIN, {"-p", "5000", "-P", "5000"}, "",
     merrowin_bounds + "2 < P0 < P1 < 2^56. P0=5000 is not below P1=5000."},
    {"merrowin_start_at_base", QV_MERROWIN_BIN, {"-b", "1000", "-p", "1000", "-P", "1e6"}, "",
     merrowin_bounds + "1000 < P0 < P1 < 2^56. P0=1000 is not above the base, 1000."},
    // After it: merrowin.
    {"merrowin_start_at_n_max", QV_MERROWIN_BIN, {"-p", "13", "-P", "1e6"}, abc_file,
     merrowin_bounds + "13 < P0 < P1 < 2^56. P0=13 is not above the largest n, 13."},
    {"merrowin_no_start", QV_MERROWIN_BIN, {"-P", "1e6"}, abc_file, merrowin_bounds + "13 < P0 < P1 < 2^56. P0 is not given."},
};

void PrintTo(const range_case &c, std::ostream *os) { *os << c.name; }

class RangeRefusal : public testing::TestWithParam<range_case> {};

TEST_P(RangeRefusal, NamesTheBoundAndComesBeforeTheFileItDoesNotNeed) {
  const range_case &c = GetParam();
  temp_dir dir;
  std::vector<std::string> args = {"-i", "in.txt"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  if (!c.input.empty()) dir.write("in.txt", c.input);
  program_result r = run_program(c.program, args, dir.path());
  EXPECT_EQ(r.exit_status, 1) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, c.error)) << c.error << "\n" << r.output;
  EXPECT_EQ(r.output.find("Failed to open input file"), std::string::npos) << r.output;
  if (!c.input.empty()) {
    EXPECT_NE(r.output.find("Read "), std::string::npos) << r.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeRefusal, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<range_case> &info) { return std::string(info.param.name); });

}  // namespace
