// A start without arguments takes them from the first line of "quorvel-command-line.txt"; without that file
// (or with a blank first line) the run reads the default ABCD file "qv5data.txt".
#include <gtest/gtest.h>

#include <string>

#include "common/run_program.h"
#include "e2e/screen_lines.h"

namespace {
const char qv5data[] = "ABCD 3*2^$a-1 [10] // Sieved to 5000\n2\n";
}  // namespace

TEST(CommandLineFile, FirstLineBecomesTheArguments) {
  temp_dir dir;
  // k = 0 fails the sequence checks after reading, so no sieve over the range of the file is started.
  dir.write("qv5data.txt", "ABCD 0*2^$a-1 [10] // Sieved to 5000\n2\n");
  dir.write("quorvel-command-line.txt", "quorvel -p 1e9\t-P 2e9\r\n-t 9\n");
  program_result r = run_program(QV_QUORVEL_BIN, {}, dir.path());
  EXPECT_TRUE(has_screen_line(r.output, "(Read 4 command line arguments from file `quorvel-command-line.txt').")) << r.output;
  // -p from the file overrides the depth of the header; the second line (-t 9) is never read.
  EXPECT_TRUE(has_screen_line(r.output, "WARNING: --pmin=1000000000 from command line overrides pmin=5000 from `qv5data.txt'"))
      << r.output;
  EXPECT_EQ(r.output.find("-t 9"), std::string::npos) << r.output;
}

TEST(CommandLineFile, ItsOptionsAreChecked) {
  temp_dir dir;
  dir.write("quorvel-command-line.txt", "anything -t 9\n");
  program_result r = run_program(QV_QUORVEL_BIN, {}, dir.path());
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(has_screen_line(r.output, "ERROR: -t 9: argument is out of range.")) << r.output;
}

TEST(CommandLineFile, MissingOrBlankFileLeavesNoArguments) {
  for (const char *content : {static_cast<const char *>(nullptr), " \t \n-t 9\n", ""}) {
    temp_dir dir;
    dir.write("qv5data.txt", qv5data);
    dir.write("qv5work.txt", "");
    if (content != nullptr) dir.write("quorvel-command-line.txt", content);
    program_result r = run_program(QV_QUORVEL_BIN, {}, dir.path());
    EXPECT_EQ(r.output.find("command line arguments"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("ERROR"), std::string::npos) << r.output;
    EXPECT_TRUE(has_screen_line(r.output, "Read 2 terms for 1 sequence from ABCD format file `qv5data.txt'.")) << r.output;
  }
}

TEST(CommandLineFile, WithoutAnyInputTheDefaultFileIsMissing) {
  temp_dir dir;
  program_result r = run_program(QV_QUORVEL_BIN, {}, dir.path());
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(has_screen_line(r.output, "ERROR: Failed to open input file `qv5data.txt'.")) << r.output;
}
