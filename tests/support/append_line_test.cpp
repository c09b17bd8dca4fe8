// Whole-line appends: a write that does not fit is cut back to what was there, a last line without its
// line end is kept and the new line goes after one, and what is not a regular file is written as it is. The failed write comes from a real file-size limit
// (RLIMIT_FSIZE), which, like a full disk, lets the first bytes of a line through and refuses the rest;
// the end-to-end tests do the same on a real full tmpfs.
#include "support/append_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/capture.h"
#include "common/run_program.h"
#include "support/output.h"

namespace {

// Runs body with writes beyond `limit` bytes of any file refused (EFBIG instead of SIGXFSZ).
template <typename F>
void with_file_size_limit(rlim_t limit, F &&body) {
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit small = old;
  small.rlim_cur = limit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  body();
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &previous, nullptr);
}

// The limit falls in the middle of the new line: what was there stays, also a last line without its line
// end (the line end this write put after it goes with the line).
TEST(AppendLine, ALineThatDoesNotFitIsCutBackToWhatWasThere) {
  for (const std::string kept : {"1009 | 3*2^100+1\n1013 | 5*2^200-1\n", "1009 | 3*2^100+1\n1013 | 5*2^200-1"}) {
    temp_dir dir;
    dir.write("factors.txt", kept);
    std::string name = dir.file("factors.txt");
    append_result result = append_result::written;
    with_file_size_limit(kept.size() + 10,
                         [&] { result = append_line(name.c_str(), "38006692051689 | 43831*2^282137-1\n", error); });
    EXPECT_EQ(result, append_result::not_written) << kept;
    EXPECT_EQ(dir.read("factors.txt"), kept);
  }
  // With room again the line goes in whole.
  temp_dir dir;
  dir.write("factors.txt", "1009 | 3*2^100+1\n");
  EXPECT_EQ(append_line(dir.file("factors.txt").c_str(), "1019 | 7*2^300+1\n", error), append_result::written);
  EXPECT_EQ(dir.read("factors.txt"), "1009 | 3*2^100+1\n1019 | 7*2^300+1\n");
}

// A last line without its line end was written by someone else (by hand, by another program): it stays
// whole, the new line starts after a line end, and a warning names the file.
TEST(AppendLine, AnUnterminatedLastLineIsKeptAndEndedWithAWarning) {
  struct {
    const char *name;
    std::string before;
  } cases[] = {
      {"after whole lines", "1009 | 3*2^100+1\n38006692051689 | 43831*2^282137-1"},
      {"only that line", "38006692051689 | 43831*2^282137-1"},
      {"a line longer than one read block", "1009 | 3*2^100+1\n" + std::string(700, '7')},
  };
  for (const auto &c : cases) {
    temp_dir dir;
    dir.write("fact.txt", c.before);
    static std::string name;
    name = dir.file("fact.txt");
    std::string out =
        captured([] { EXPECT_EQ(append_line(name.c_str(), "1013 | 5*2^200-1\n", error), append_result::written); });
    EXPECT_EQ(out, "WARNING: The last line of `" + name + "' had no line end; one was added.\n") << c.name;
    EXPECT_EQ(dir.read("fact.txt"), c.before + "\n1013 | 5*2^200-1\n") << c.name;
  }
}

TEST(AppendLine, WholeFilesAndPipesAreLeftAsTheyAre) {
  temp_dir dir;
  dir.write("factors.txt", "1009 | 3*2^100+1\n");
  static std::string name;
  name = dir.file("factors.txt");
  EXPECT_EQ(captured([] { append_line(name.c_str(), "1013 | 5*2^200-1\n", error); }), "");
  EXPECT_EQ(dir.read("factors.txt"), "1009 | 3*2^100+1\n1013 | 5*2^200-1\n");

  std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  int reader = open(fifo.c_str(), O_RDWR);  // a reader, so that the open for writing does not wait
  ASSERT_GE(reader, 0);
  EXPECT_EQ(append_line(fifo.c_str(), "1019 | 7*2^300+1", error), append_result::written);
  char text[64] = {};
  EXPECT_EQ(read(reader, text, sizeof text - 1), 16);
  EXPECT_STREQ(text, "1019 | 7*2^300+1");
  close(reader);
}

TEST(AppendLine, AFileThatCannotBeOpenedGoesToTheReporter) {
  temp_dir dir;
  static std::string name;
  name = dir.file("no-such-dir/factors.txt");
  std::string out =
      captured([] { EXPECT_EQ(append_line(name.c_str(), "1013 | 5*2^200-1\n", warning), append_result::not_opened); });
  EXPECT_EQ(out, "WARNING: Failed to open output file `" + name + "'.\n");
}

}  // namespace
