// The status-line mechanism and the log file, seen through a real program's output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/capture.h"
#include "common/run_program.h"
#include "support/output.h"

TEST(Report, StatusLineIsCutTo79Characters) {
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
  EXPECT_EQ(out, "status\r\nWARNING: careful 1\nnext\r");
  pending_length = 0;
}

TEST(Logger, WritesTimeStampedLinesAndWarnsWhenTheLogCannotOpen) {
  temp_dir dir;
  std::string name = dir.file("test.log");
  log_file_name = name.c_str();
  std::string out = captured([] {
    logger(0, "quiet %s", "line");
    warning("loud");
  });
  EXPECT_EQ(out, "WARNING: loud\n");
  auto lines = lines_of(dir.read("test.log"));
  ASSERT_EQ(lines.size(), 2u);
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
