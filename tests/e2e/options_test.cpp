// The option checks of quorvel's start-up, run on the real program: each rejected option or combination
// gives its message and status 1; options that pass let the start-up read the input and end with status 0.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "e2e/screen_lines.h"

namespace {
struct option_case {
  std::vector<std::string> args;
  std::string message;  // the line expected on the screen
  bool logged;          // also in quorvel.log (checks after the log file name is set)
};

const option_case rejected[] = {
    // Value checks while parsing: the long form when the last long option seen is the failing one.
    {{"-p", "12x"}, "ERROR: -p 12x: argument is malformed.", false},
    {{"-p", "1e3x"}, "ERROR: -p 1e3x: argument is malformed.", false},
    {{"-P", "e3"}, "ERROR: -P e3: argument is malformed.", false},
    {{"--pmin", "99999999999999999999"}, "ERROR: --pmin 99999999999999999999: argument is out of range.", false},
    {{"-p", "2e19"}, "ERROR: -p 2e19: argument is out of range.", false},
    {{"--pmax", "1e99999999999999999999"}, "ERROR: --pmax 1e99999999999999999999: argument is out of range.", false},
    {{"--pmax", "5e9", "-p", "7y"}, "ERROR: -p 7y: argument is malformed.", false},
    {{"--threads", "2", "-t", "9"}, "ERROR: --threads 9: argument is out of range.", false},
    {{"-t", "9"}, "ERROR: -t 9: argument is out of range.", false},
    {{"-t", "-1"}, "ERROR: -t -1: argument is out of range.", false},
    {{"-t", "4294967296"}, "ERROR: -t 4294967296: argument is out of range.", false},
    {{"-p", "1.5e0"}, "ERROR: -p 1.5e0: argument is malformed.", false},  // not a whole number
    {{"-P", "1.2345e3"}, "ERROR: -P 1.2345e3: argument is malformed.", false},
    {{"-S", "abc"}, "ERROR: -S abc: argument is malformed.", false},
    {{"-S", "-1"}, "ERROR: -S -1: argument is malformed.", false},  // no longer a period of 2^32-1 seconds
    {{"--save", "60s"}, "ERROR: --save 60s: argument is malformed.", false},
    {{"-S", "4294967296"}, "ERROR: -S 4294967296: argument is out of range.", false},
    {{"--scale-giant", "nan"}, "ERROR: --scale-giant nan: argument is malformed.", false},
    // The parser's own diagnostics.
    {{"-y"}, "Unrecognised option `-y'.", false},
    {{"--bogus"}, "Unrecognised option `--bogus'.", false},
    {{"-i"}, "Option `-i' requires an argument.", false},
    {{"--threads"}, "Option `--threads' requires an argument.", false},
    {{"--help=2"}, "Option `--help' does not take an argument.", false},
    // Checks between options, after the log file name is known.
    {{"-Q", "9"}, "ERROR: Subsequence base exponent Q=9 is not a multiple of 2.", true},
    {{"-Q", "14"}, "ERROR: Subsequence base exponent Q=14 is not a divisor of 720.", true},
    {{"-c", "-C", "x.bin"}, "ERROR: -c --cache and -C --cache-file switches are mutually exclusive.", true},
    {{"-x", "-C", "x.bin"}, "ERROR: -x --no-lookup and -C --cache-file switches are mutually exclusive.", true},
    {{"-x", "-c"}, "ERROR: -x --no-lookup and -c --cache switches are mutually exclusive.", true},
    {{"-i", "in.abcd", "stray", "words"}, "ERROR: Unhandled argument stray.", true},
    {{"-s", "-r", "-i", "in.abcd"}, "ERROR: Not all three of -i -s -r can be used together.", true},
    {{"-i", "missing.abcd"}, "ERROR: Failed to open input file `missing.abcd'.", true},
};

void PrintTo(const option_case &c, std::ostream *os) {
  for (const auto &a : c.args) *os << a << ' ';
}

class RejectedOption : public testing::TestWithParam<option_case> {};

TEST_P(RejectedOption, FailsWithItsMessage) {
  const option_case &c = GetParam();
  temp_dir dir;
  dir.write("in.abcd", "ABCD 3*2^$a-1 [10]\n2\n");
  // -s -r would read these; the check must stop the run first.
  dir.write("SoB.dat", "k=3\n5\n");
  dir.write("riesel.dat", "k=3\n5\n");
  program_result r = run_program(QV_QUORVEL_BIN, c.args, dir.path());
  EXPECT_EQ(r.exit_status, 1) << r.output;
  auto lines = screen_lines(r.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), c.message) << r.output;
  EXPECT_EQ(r.output.find("Read "), std::string::npos) << r.output;
  std::string log = dir.read("quorvel.log");
  if (c.logged) {
    EXPECT_NE(log.find(c.message + "\n"), std::string::npos) << log;
  } else {
    EXPECT_FALSE(dir.exists("quorvel.log"));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RejectedOption, testing::ValuesIn(rejected));

// Options whose values pass every check: the start-up goes on to read the input. (What the run does after
// that depends on the mode they choose, so only the reading is checked here.)
const std::vector<std::string> accepted[] = {
    {"-p", "1e3"},
    {"-t", "8"},
    {"-t", "0x8"},
    {"-Q", "0"},
    {"-Q", "720"},
    {"-H", "1"},
    {"--scale-giant", "50", "--min-giant", "0"},
    {"-A", "1", "-A", "2", "-A", "3", "-A", "4", "-A", "5", "-A", "6", "-A", "7", "-A", "8", "-A", "9"},
    {"-c"},
    {"-C", "x.bin"},
    {"-x"},
    {"-zz", "-l", "24", "-L", "99999999999999999999", "-S", "60", "-q", "-X", "-D", "dup.txt", "-B", "b",
     "-G", "g", "--ladder", "l", "--log-factors", "-f", "f.txt", "-u", "id"},
};

TEST(Options, AcceptedValuesReachTheInput) {
  temp_dir dir;
  dir.write("in.abcd", "ABCD 3*2^$a-1 [10]\n2\n");
  dir.write("qv5work.txt", "");  // work-file mode finds no work
  for (auto args : accepted) {
    args.insert(args.end(), {"-i", "in.abcd"});
    program_result r = run_program(QV_QUORVEL_BIN, args, dir.path());
    EXPECT_EQ(r.output.find("argument"), std::string::npos) << args[0] << ": " << r.output;
    EXPECT_NE(r.output.find("Read 2 terms for 1 sequence from ABCD format file `in.abcd'."), std::string::npos)
        << args[0] << ": " << r.output;
  }
}

// Accepted numbers show in the warning about the header's depth.
TEST(Options, NumbersWithAPowerOfTenOrADecimalMantissa) {
  const std::pair<std::string, std::string> cases[] = {
      {"1.5e9", "1500000000"}, {"2.25e3", "2250"}, {"1500e6", "1500000000"}, {"0x1000", "4096"}, {"1.5E+4", "15000"}};
  for (const auto &[text, value] : cases) {
    SCOPED_TRACE(text);
    temp_dir dir;
    dir.write("in.abcd", "ABCD 3*2^$a-1 [10] // Sieved to 1000\n2\n");
    const std::string end = std::to_string(std::stoull(value) + 100);  // a short range: the run is quick
    program_result r = run_program(QV_QUORVEL_BIN, {"-i", "in.abcd", "-p", text, "-P", end, "-S", "1.2e2"}, dir.path());
    EXPECT_TRUE(has_screen_line(r.output, "WARNING: --pmin=" + value + " from command line overrides pmin=1000 from `in.abcd'"))
        << r.output;
  }
}

TEST(Options, CodePathAndCacheSizesWithVerbose) {
  temp_dir dir;
  dir.write("in.abcd", "ABCD 3*2^$a-1 [10]\n2\n");
  dir.write("qv5work.txt", "");
  struct {
    std::vector<std::string> args, env;
    std::string line;
  } cases[] = {
      {{"--neon"}, {}, "NEON code path, L1 data cache 16Kb (default), L2 cache 256Kb (default)."},
      {{"--neon", "--no-neon", "-l", "24", "-L", "3000"}, {}, "L1 data cache 32Kb (supplied), L2 cache 4096Kb (supplied)."},
      {{"--no-neon", "-l", "3000", "-L", "0"}, {}, "L1 data cache 1024Kb (supplied), L2 cache 256Kb (default)."},
      // QUORVEL_ARITH names the fast path's arithmetic; the path options still win.
      {{}, {"QUORVEL_ARITH=int128"}, "Fast code path (int128), L1 data cache 16Kb (default), L2 cache 256Kb (default)."},
      {{}, {"QUORVEL_ARITH=portable"}, "L1 data cache 16Kb (default), L2 cache 256Kb (default)."},
      {{"--no-neon"}, {"QUORVEL_ARITH=fma"}, "L1 data cache 16Kb (default), L2 cache 256Kb (default)."},
  };
  for (auto &c : cases) {
    c.args.insert(c.args.end(), {"-v", "-i", "in.abcd"});
    program_result r = run_program(QV_QUORVEL_BIN, c.args, dir.path(), c.env);
    EXPECT_EQ(r.exit_status, 0) << r.output;
    auto lines = screen_lines(r.output);
    ASSERT_GE(lines.size(), 3u) << r.output;
    EXPECT_EQ(lines[2], c.line) << r.output;
  }
}

TEST(Options, UnknownArithmeticIsFatal) {
  temp_dir dir;
  program_result r = run_program(QV_QUORVEL_BIN, {"-i", "in.abcd"}, dir.path(), {"QUORVEL_ARITH=sse"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.output.find("ERROR: Unknown arithmetic `sse' in QUORVEL_ARITH (portable, int128, fma or avx2)."),
            std::string::npos)
      << r.output;
}

TEST(Options, UidNamesTheLogFile) {
  temp_dir dir;
  program_result r = run_program(QV_QUORVEL_BIN, {"-u", "a1", "-Q", "9"}, dir.path());
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(dir.exists("quorvel-a1.log"));
  EXPECT_FALSE(dir.exists("quorvel.log"));
}
}  // namespace
