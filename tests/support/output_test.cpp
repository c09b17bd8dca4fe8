// The status-line mechanism and the log file, seen through a real program's output; warnings and errors on
// a standard error apart from standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/capture.h"
#include "common/run_program.h"
#include "support/output.h"

TEST(Report, StatusLineIsCutTo79Characters) {
  // pending_length is a global that outlives a test. A count left over from elsewhere would add
  // covering spaces to this line, so it is set to 0 before and after.
  pending_length = 0;
  std::string out = captured([] { report(0, "%s", std::string(100, 'x').c_str()); });
  EXPECT_EQ(out, std::string(79, 'x') + "\r");
  EXPECT_EQ(pending_length, 79);
  pending_length = 0;
}

TEST(Report, ShorterStatusLineCoversTheOldOne) {
  pending_length = 0;
  std::string out = captured([] {
    report(0, "%s", std::string(40, 'a').c_str());
    report(0, "%s", std::string(30, 'b').c_str());
  });
  // The second line is 10 characters shorter, so 10 spaces wipe out the rest of the first. The
  // padding is not counted: 30 stay pending, not 40.
  EXPECT_EQ(out, std::string(40, 'a') + "\r" + std::string(30, 'b') + std::string(10, ' ') + "\r");
  EXPECT_EQ(pending_length, 30);
  pending_length = 0;
}

TEST(Report, FullLineCoversStatusLineAndEndsIt) {
  pending_length = 0;
  std::string out = captured([] {
    report(0, "status %d", 12345);
    report(1, "done");
  });
  // "status 12345" has 12 characters and "done" has 4, hence 8 spaces before the newline.
  EXPECT_EQ(out, "status 12345\rdone        \n");
  EXPECT_EQ(pending_length, 0);
}

TEST(Report, WarningEndsPendingStatusLineFirst) {
  pending_length = 0;
  log_file_name = nullptr;
  std::string out = captured([] {
    report(0, "status");
    warning("careful %d", 1);
    report(0, "next");
  });
  // The warning leaves the status text standing and moves to a new line. "next" then gets no
  // padding although it is shorter than "status", because nothing was pending any more.
  EXPECT_EQ(out, "status\r\nWARNING: careful 1\nnext\r");
  pending_length = 0;
}

TEST(Logger, WritesTimeStampedLinesAndWarnsWhenTheLogCannotOpen) {
  temp_dir dir;
  std::string name = dir.file("test.log");
  // The global keeps a bare pointer into this string, so it is set back to nullptr before the
  // strings of this test go away.
  log_file_name = name.c_str();
  std::string out = captured([] {
    logger(0, "quiet %s", "line");
    warning("loud");
  });
  EXPECT_EQ(out, "WARNING: loud\n");
  auto lines = lines_of(dir.read("test.log"));
  ASSERT_EQ(lines.size(), 2u);
  // " quiet line" is 11 characters long; a longer line means that something, the time stamp,
  // stands before it.
  EXPECT_TRUE(lines[0].size() > 11 && lines[0].substr(lines[0].size() - 11) == " quiet line") << lines[0];
  EXPECT_NE(lines[1].find(" WARNING: loud"), std::string::npos);

  std::string missing = dir.file("no/such/dir.log");
  log_file_name = missing.c_str();
  out = captured([] { logger(1, "hello"); });
  EXPECT_EQ(out, "WARNING: could not open log file `" + missing + "'\nhello\n");
  log_file_name = nullptr;
}

TEST(Logger, LongMessagesAreCutTo199Characters) {
  log_file_name = nullptr;
  std::string out = captured([] { logger(1, "%s", std::string(500, 'z').c_str()); });
  EXPECT_EQ(out, std::string(199, 'z') + "\n");
}

// A WARNING or ERROR line also goes to standard error when that is another file than standard output (a
// BOINC slot's stderr.txt), once when both are the same; other lines only to standard output.
TEST(Alerts, AlsoOnAStandardErrorApartFromStandardOutput) {
  for (bool apart : {true, false}) {
    SCOPED_TRACE(apart ? "apart" : "the same file");
    temp_dir dir;
    const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
    // Text still buffered at the fork would be copied into the child and written again, there into
    // out.txt.
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      // When not apart, fd still refers to out.txt, so descriptors 1 and 2 share one file offset
      // and neither overwrites the other's lines.
      if (apart) fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      log_file_name = nullptr;
      pending_length = 0;
      report(0, "status");
      report(1, "a line");
      logger(1, "a logged line");
      warning("careful %d", 1);
      // error() ends the child with status 1, so the child does not go on into the parent's checks
      // below.
      error("stopped %s", "here");
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string alerts = "WARNING: careful 1\nERROR: stopped here\n";
    // "a line" is exactly as long as "status", so no covering spaces appear.
    const std::string screen = "status\ra line\na logged line\n" + alerts;
    if (apart) {
      EXPECT_EQ(dir.read("out.txt"), screen);
      EXPECT_EQ(dir.read("err.txt"), alerts);
    } else {
      // One descriptor shared by both streams: each line once, in the order written.
      EXPECT_EQ(dir.read("out.txt"), screen);
    }
  }
}
