// The log file of a run: one time-stamped line per warning or fatal error, appended run after run.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "common/run_program.h"

TEST(LogFile, FatalErrorsAndWarningsAreTimeStamped) {
  temp_dir dir;
  dir.write("t.abcd", "ABCD 3*2^$a+1 [5] // Sieved to 1000\n2\nfoo\n");
  program_result r = run_program(QV_QUORVEL_BIN, {"-p", "2000", "-i", "t.abcd"}, dir.path(), {"LC_ALL=C", "TZ=UTC"});
  EXPECT_EQ(r.exit_status, 1);
  r = run_program(QV_QUORVEL_BIN, {"-Q", "9"}, dir.path(), {"LC_ALL=C", "TZ=UTC"});
  EXPECT_EQ(r.exit_status, 1);

  // strftime's %c in the C locale, e.g. "Tue Dec 22 02:26:20 2026".
  const std::string stamp = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4} ";
  const std::regex expected[] = {
      std::regex(stamp + "WARNING: --pmin=2000 from command line overrides pmin=1000 from `t\\.abcd'"),
      std::regex(stamp + "ERROR: Line 3: Malformed line in ABCD format file `t\\.abcd'\\."),
      std::regex(stamp + "ERROR: Subsequence base exponent Q=9 is not a multiple of 2\\."),
  };
  auto lines = lines_of(dir.read("quorvel.log"));
  ASSERT_EQ(lines.size(), std::size(expected)) << dir.read("quorvel.log");
  for (size_t i = 0; i < lines.size(); i++) EXPECT_TRUE(std::regex_match(lines[i], expected[i])) << lines[i];
}

