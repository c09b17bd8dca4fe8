// The Sobistrator status and queue files: reading ranges in either order, resuming from progress lines,
// taking ranges from the queue, and the fatal cases, on real files in a temporary directory.
#include "quorvel/sobistrator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "common/run_program.h"
#include "support/replace_file.h"

namespace {

// Fatal errors print to standard output; death tests look at standard error.
#define EXPECT_FATAL(statement, pattern) \
  EXPECT_EXIT(                           \
      {                                  \
        dup2(2, 1);                      \
        statement;                       \
      },                                 \
      testing::ExitedWithCode(1), pattern)

// A temporary directory with both file names in it. The directory must stay declared before the
// two paths, because their initializers call it and members are initialized in declaration order.
struct sob_files {
  temp_dir dir;
  std::string status = dir.file("SoBStatus.dat");
  std::string queue = dir.file("nextrange.txt");
  // The globals borrow the character data of the two members, so the object has to stay alive and
  // in place while sobistrator functions run. Each new object points them at its own files.
  sob_files() {
    sob_status_file_name = status.c_str();
    sob_range_file_name = queue.c_str();
  }
  void write_status(const std::string &text) const { dir.write("SoBStatus.dat", text); }
  void write_queue(const std::string &text) const { dir.write("nextrange.txt", text); }
  std::string status_text() const { return dir.read("SoBStatus.dat"); }
  std::string queue_text() const { return dir.read("nextrange.txt"); }
};

// Consecutive ranges of one million each, two lines per range: range 2 runs from 1002000000 to
// 1003000000. Ranges with an even index put pmin first, those with an odd index pmax first.
std::string queue_of(int ranges) {
  std::string text;
  for (int i = 0; i < ranges; i++) {
    uint64_t lo = 1000000000ULL + 1000000ULL * i;
    // Alternate the order of the two keys, which the reader must accept.
    if (i % 2 == 0)
      text += "pmin=" + std::to_string(lo) + "\npmax=" + std::to_string(lo + 1000000) + "\n";
    else
      text += "pmax=" + std::to_string(lo + 1000000) + "\npmin=" + std::to_string(lo) + "\n";
  }
  return text;
}

}  // namespace

TEST(ReadSobRange, FindsTheRangeInEitherOrder) {
  // A missing file, an empty one and one with only comments and blanks all count as no range, not
  // as an error. In the last case the range is 7 to 9: once both keys are read, the later pmin
  // line is progress and must not replace the lower bound.
  struct {
    const char *text;  // nullptr: no status file
    int found;
    uint64_t lo, hi;
  } cases[] = {
      {nullptr, 0, 0, 0},
      {"", 0, 0, 0},
      {"# nothing here\n\n   \n", 0, 0, 0},
      {"pmax=2000000000\npmin=1000000000\n", 1, 1000000000, 2000000000},
      {"pmin=1000000000\npmax=2000000000\n", 1, 1000000000, 2000000000},
      {"\n  pmin=7\n# note\npmax=9\npmin=8 @ 1 kp/s\nDone\n", 1, 7, 9},
  };
  for (const auto &c : cases) {
    sob_files f;
    if (c.text != nullptr) f.write_status(c.text);
    uint64_t lo = 0, hi = 0;
    EXPECT_EQ(read_sob_range(&lo, &hi), c.found) << (c.text ? c.text : "(missing)");
    // The two outputs are compared only when a range was found.
    if (c.found) {
      EXPECT_EQ(lo, c.lo);
      EXPECT_EQ(hi, c.hi);
    }
  }
}

TEST(ReadSobRangeDeathTest, RejectsBadRanges) {
  struct {
    const char *text;
    const char *pattern;
  } cases[] = {
      {"range 1 2\n", "Line 1: Unparsed range in file `.*SoBStatus.dat'\\."},
      {"pmin=5\n", "Incomplete range in file `.*SoBStatus.dat'\\."},
      {"pmin=1\npmin=2\n", "Line 2: Unparsed range in file"},
      {"pmax=1\nfoo\n", "Line 2: Unparsed range in file"},
      {"pmin=5\npmax=5\n", "Line 2: Invalid range in file"},
      {"# comment\npmax=3\n\npmin=7\n", "Line 4: Invalid range in file"},
  };
  for (const auto &c : cases) {
    sob_files f;
    f.write_status(c.text);
    // The call has to exit inside the death test's child process, so these values are never used
    // after it.
    uint64_t lo, hi;
    EXPECT_FATAL(read_sob_range(&lo, &hi), c.pattern) << c.text;
  }
}

TEST(ReadSobProgress, ResumesFromTheLastProgressLine) {
  const std::string range = "pmax=2000000000\npmin=1000000000\n";
  // Done yields the upper bound whatever progress stands before it. A file whose range differs
  // from the requested one is ignored, so the run starts at the requested lower bound. The message
  // is expected only when the start lies strictly inside the range.
  struct {
    const char *name;
    std::string text;  // empty: no status file
    uint64_t lo, hi, expected;
    bool resumes;  // prints the "Resuming" line
  } cases[] = {
      {"one progress line", range + "pmin=1500000000 @ 123 kp/s\n", 1000000000, 2000000000, 1500000000, true},
      {"last of several", range + "pmin=1200000000 @ 5 kp/s\npmin=1300000000 @ 6 kp/s\n", 1000000000, 2000000000,
       1300000000, true},
      {"done", range + "pmin=1500000000 @ 123 kp/s\nDone\n", 1000000000, 2000000000, 2000000000, false},
      {"done at once", range + "Done\n", 1000000000, 2000000000, 2000000000, false},
      {"no progress", range, 1000000000, 2000000000, 1000000000, false},
      {"progress at the end", range + "pmin=2000000000 @ 1 kp/s\n", 1000000000, 2000000000, 2000000000, false},
      {"another range", range + "pmin=1500000000 @ 123 kp/s\n", 1000000000, 3000000000, 1000000000, false},
      {"no status file", "", 1000000000, 2000000000, 1000000000, false},
  };
  for (const auto &c : cases) {
    sob_files f;
    if (!c.text.empty()) f.write_status(c.text);
    testing::internal::CaptureStdout();
    // The result is the p to go on from; a result equal to the upper bound means nothing is left
    // to do.
    uint64_t r = read_sob_progress(c.lo, c.hi);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, c.expected) << c.name;
    // The same text is searched for in every case, and where no resumption is expected it must be
    // absent.
    EXPECT_EQ(out.find("Resuming from checkpoint pmin=" + std::to_string(c.expected) + " in `" + f.status + "'.") !=
                  std::string::npos,
              c.resumes)
        << c.name << ": " << out;
  }
}

TEST(ReadSobProgressDeathTest, ProgressOutsideTheRangeIsAnInvalidCheckpoint) {
  const std::string range = "pmax=2000000000\npmin=1000000000\n";
  // The first text goes wrong above the range although a valid progress line precedes it. The
  // second is one below pmin, and the Done after it does not make up for that.
  struct {
    std::string text;
    const char *pattern;
  } cases[] = {
      {range + "pmin=1500000000 @ 1 kp/s\npmin=2500000000 @ 1 kp/s\n", "Line 4: Invalid checkpoint in file `"},
      {range + "\npmin=999999999 @ 1 kp/s\nDone\n", "Line 4: Invalid checkpoint in file `"},
  };
  for (const auto &c : cases) {
    sob_files f;
    f.write_status(c.text);
    EXPECT_FATAL(read_sob_progress(1000000000, 2000000000), c.pattern);
  }
}

TEST(SobStatus, WrittenWholeThenGrowsProgressAndDone) {
  sob_files f;
  // The old content is longer than the new, so a write that did not replace the whole file would
  // leave a remnant.
  f.write_status("pmax=5\npmin=1\npmin=3 @ 1 kp/s\n");
  write_sob_status(1000000000, 1100000000);
  EXPECT_EQ(f.status_text(), "pmax=1100000000\npmin=1000000000\n");
  // The new content goes through a temporary file, whose name must be gone once the write has
  // finished.
  EXPECT_FALSE(f.dir.exists(replacement_name("SoBStatus.dat")));

  // This call comes before the append because the rate bound below counts both p and time from
  // this start.
  ASSERT_EQ(read_sob_progress(1000000000, 1100000000), 1000000000u);
  // The sleep sets a lower limit on the elapsed time and with it an upper limit on the rate:
  // 20000000 / 20 = 1000000 per millisecond. A slower machine only lowers the rate.
  usleep(20000);
  append_sob_progress(1000000000 + 20000000);
  append_sob_done();
  std::vector<std::string> lines = lines_of(f.status_text());
  ASSERT_EQ(lines.size(), 4u) << f.status_text();
  unsigned long long p = 0;
  unsigned rate = 0;
  char tail[16] = "";
  // Three conversions must succeed; the last takes what follows "kp/", at most 15 characters so
  // that tail keeps room for its terminator.
  ASSERT_EQ(sscanf(lines[2].c_str(), "pmin=%llu @ %u kp/%15s", &p, &rate, tail), 3) << lines[2];
  EXPECT_EQ(p, 1020000000u);
  // 20 million p in at least 20 ms: at most a million p per millisecond, that is kp/s.
  EXPECT_GT(rate, 0u);
  EXPECT_LE(rate, 1000000u);
  EXPECT_STREQ(tail, "s");
  EXPECT_EQ(lines[3], "Done");
  // The next progress line takes its rate from the previous one's p.
  EXPECT_EQ(read_sob_progress(1000000000, 1100000000), 1100000000u);
}

TEST(TakeNextRange, MovesTheFirstRangeToTheStatusFile) {
  sob_files f;
  // A finished range is in place, so the test also shows that its Done line does not survive into
  // the new status.
  f.write_status("pmax=20\npmin=10\nDone\n");
  f.write_queue("# from the client\npmin=1000000000\npmax=1001000000\n\npmax=1003000000\npmin=1002000000\n"
                "pmin=1004000000\npmax=1005000000\n");
  uint64_t lo = 0, hi = 0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(take_next_range(&lo, &hi), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(lo, 1000000000u);
  EXPECT_EQ(hi, 1001000000u);
  EXPECT_NE(out.find("Starting new range pmin=1000000000,pmax=1001000000 from `" + f.queue + "'."), std::string::npos)
      << out;
  EXPECT_EQ(f.status_text(), "pmax=1001000000\npmin=1000000000\n");
  // The rewrite drops the comment and the blank line and puts pmax first in each range, but keeps
  // the ranges in their order.
  EXPECT_EQ(f.queue_text(), "pmax=1003000000\npmin=1002000000\npmax=1005000000\npmin=1004000000\n");

  // Two more calls drain the queue; the next one returns 0 and leaves the status at the last range
  // taken.
  ASSERT_EQ(take_next_range(&lo, &hi), 1);
  ASSERT_EQ(take_next_range(&lo, &hi), 1);
  EXPECT_EQ(lo, 1004000000u);
  EXPECT_EQ(f.queue_text(), "");
  EXPECT_EQ(take_next_range(&lo, &hi), 0);
  EXPECT_EQ(f.status_text(), "pmax=1005000000\npmin=1004000000\n");
}

TEST(TakeNextRange, MissingOrEmptyQueueYieldsNothing) {
  // The cast gives the null pointer the type of the string literals, without which the list would
  // have no common element type.
  for (const char *queue : {static_cast<const char *>(nullptr), "", "\n# none\n"}) {
    sob_files f;
    f.write_status("pmax=20\npmin=10\nDone\n");
    if (queue != nullptr) f.write_queue(queue);
    uint64_t lo = 0, hi = 0;
    EXPECT_EQ(take_next_range(&lo, &hi), 0);
    // With nothing to take, the finished status has to stay as it was, Done included.
    EXPECT_EQ(f.status_text(), "pmax=20\npmin=10\nDone\n");
  }
}

TEST(TakeNextRange, HoldsUpTo128Ranges) {
  sob_files f;
  f.write_queue(queue_of(128));
  uint64_t lo = 0, hi = 0;
  ASSERT_EQ(take_next_range(&lo, &hi), 1);
  EXPECT_EQ(lo, 1000000000u);
  // One range of 128 was taken, which leaves 127 of two lines each, 254 in all.
  EXPECT_EQ(lines_of(f.queue_text()).size(), 2u * 127);
}

TEST(TakeNextRangeDeathTest, RefusesA129thRangeBeforeChangingAnything) {
  sob_files f;
  f.write_status("pmax=20\npmin=10\nDone\n");
  f.write_queue(queue_of(129));
  uint64_t lo, hi;
  EXPECT_FATAL(take_next_range(&lo, &hi), "Too many ranges \\(max 128\\) in `.*nextrange.txt'");
  // The queue alternates its key order, so even a rewrite with the same ranges would show here,
  // because rewriting puts pmax first. The child works on the same files on disk, so any change it
  // made would be visible.
  EXPECT_EQ(f.queue_text(), queue_of(129));
  EXPECT_EQ(f.status_text(), "pmax=20\npmin=10\nDone\n");
}

TEST(TakeNextRangeDeathTest, AFailedQueueRewriteLosesNoRange) {
  sob_files f;
  f.write_status("pmax=20\npmin=10\nDone\n");
  f.write_queue(queue_of(3));
  // The queue's temporary file cannot be created: the rewrite fails after the status has been written.
  // Its name holds the pid, so the dying process takes it itself.
  uint64_t lo, hi;
  // A directory with the temporary file's name cannot be opened for writing, which makes the
  // rewrite fail. The child leaves through exit, which destroys no local objects, so the files
  // remain for the checks that follow.
  EXPECT_FATAL(
      {
        mkdir(replacement_name(f.dir.file("nextrange.txt").c_str()).c_str(), 0755);
        take_next_range(&lo, &hi);
      },
      "nextrange.txt.[0-9]+.tmp");
  // The status is written before the queue, so after the failure the first range stands in both
  // files. It may be taken twice but is not lost, as it could be if the queue were shortened
  // first.
  EXPECT_EQ(f.status_text(), "pmax=1001000000\npmin=1000000000\n");
  EXPECT_EQ(f.queue_text(), queue_of(3));
}
