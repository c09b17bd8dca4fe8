// The checkpoint file: its line byte for byte, whole replacement, resuming only strictly inside the range,
// what a partial line restores, the fatal unreadable file, and the done record of a complete range.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/time.h>

#include <cstdio>
#include <regex>
#include <string>
#include <utility>

#include "common/capture.h"
#include "common/run_program.h"
#include "support/checkpoint.h"
#include "support/clock.h"
#include "support/output.h"
#include "support/progress.h"
#include "support/replace_file.h"
#include "support/settings.h"

namespace {

class Checkpoint : public testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("checkpoint.txt");
    checkpoint_file_name = path.c_str();
    log_file_name = nullptr;
    range_start = p_min = 1000000000;
    p_max = 2000000000;
    factor_count = 0;
    progress_hooks = {};
  }
  void TearDown() override {
    checkpoint_file_name = "checkpoint.txt";
    progress_hooks = {};
    set_cpu_seconds(0);
    set_elapsed_seconds(0);
  }
  temp_dir dir;
  std::string path;
};

}  // namespace

namespace {
double wall_clock() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}
double process_clock() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

TEST_F(Checkpoint, LineFormat) {
  factor_count = 7;
  // The clocks run on between setting them and the save: each value must lie within the time that passed.
  const double wall_before = wall_clock(), cpu_before = process_clock();
  set_cpu_seconds(12.5);
  set_elapsed_seconds(100.25);
  save_checkpoint(1500000000);
  const double wall_passed = wall_clock() - wall_before, cpu_passed = process_clock() - cpu_before;
  std::string text = dir.read("checkpoint.txt");
  EXPECT_TRUE(std::regex_match(
      text, std::regex("pmin=1500000000,factor_count=7,cpu_secs=[0-9]+\\.[0-9]{3},frac_done=0\\.500000,"
                       "elapsed_secs=[0-9]+\\.[0-9]{3}\n")))
      << text;
  double cpu = 0, elapsed = 0;
  ASSERT_EQ(sscanf(text.c_str(), "pmin=%*u,factor_count=%*u,cpu_secs=%lf,frac_done=%*f,elapsed_secs=%lf", &cpu,
                   &elapsed),
            2)
      << text;
  // Three decimals: half a millisecond of rounding either way.
  EXPECT_GE(cpu, 12.5 - 0.0005) << text;
  EXPECT_LE(cpu, 12.5 + cpu_passed + 0.0005) << text;
  EXPECT_GE(elapsed, 100.25 - 0.0005) << text;
  EXPECT_LE(elapsed, 100.25 + wall_passed + 0.0005) << text;
  EXPECT_FALSE(dir.exists(replacement_name("checkpoint.txt")));

  save_checkpoint(1000000000);
  EXPECT_NE(dir.read("checkpoint.txt").find(",frac_done=0.000000,"), std::string::npos);
}

TEST_F(Checkpoint, ReplacesTheOldFileWhole) {
  dir.write("checkpoint.txt", std::string(300, 'x') + "\nsecond line\n");
  save_checkpoint(1250000000);
  std::string text = dir.read("checkpoint.txt");
  EXPECT_EQ(text.rfind("pmin=1250000000,factor_count=0,", 0), 0u) << text;
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

TEST_F(Checkpoint, NewFileThatCannotBeCreatedWarnsAndKeepsTheOld) {
  const std::string old = "pmin=1100000000,factor_count=2,cpu_secs=1.000,frac_done=0.100000,elapsed_secs=1.000\n";
  dir.write("checkpoint.txt", old);
  ASSERT_EQ(mkdir(replacement_name(dir.file("checkpoint.txt").c_str()).c_str(), 0755), 0);  // the temporary name is taken
  static std::string expected;
  expected = "WARNING: Failed to open output file `" + path + "'.\n";
  EXPECT_EQ(captured([] { save_checkpoint(1900000000); }), expected);
  EXPECT_EQ(dir.read("checkpoint.txt"), old);
}

TEST_F(Checkpoint, ResumesOnlyStrictlyInsideTheRange) {
  const struct {
    const char *text;
    uint64_t start;
    uint32_t count;
    double cpu, elapsed;
  } cases[] = {
      {"pmin=1500000000,factor_count=9,cpu_secs=30.000,frac_done=0.500000,elapsed_secs=60.000\n", 1500000000, 9, 30,
       60},
      {"pmin=1000000001,factor_count=1,cpu_secs=2.000,frac_done=0.000000,elapsed_secs=3.000\n", 1000000001, 1, 2, 3},
      {"pmin=1999999999,factor_count=5,cpu_secs=2.000,frac_done=1.000000,elapsed_secs=3.000\n", 1999999999, 5, 2, 3},
      // At the range's start or end, or outside it: ignored, nothing restored.
      {"pmin=1000000000,factor_count=9,cpu_secs=30.000,frac_done=0.000000,elapsed_secs=60.000\n", 1000000000, 3, 0, 0},
      {"pmin=2000000000,factor_count=9,cpu_secs=30.000,frac_done=1.000000,elapsed_secs=60.000\n", 1000000000, 3, 0, 0},
      {"pmin=2500000000,factor_count=9,cpu_secs=30.000,frac_done=1.500000,elapsed_secs=60.000\n", 1000000000, 3, 0, 0},
      {"pmin=500,factor_count=9,cpu_secs=30.000,frac_done=0.000000,elapsed_secs=60.000\n", 1000000000, 3, 0, 0},
      // Missing fields read as 0.
      {"pmin=1200000000\n", 1200000000, 0, 0, 0},
      {"pmin=1200000000,factor_count=4\n", 1200000000, 4, 0, 0},
  };
  for (const auto &c : cases) {
    dir.write("checkpoint.txt", c.text);
    factor_count = 3;
    set_cpu_seconds(0);
    set_elapsed_seconds(0);
    uint64_t start = 0;
    std::string out = captured([&] { start = load_checkpoint(1000000000, 2000000000); });
    EXPECT_EQ(start, c.start) << c.text;
    EXPECT_EQ(factor_count, c.count) << c.text;
    EXPECT_NEAR(cpu_seconds(), c.cpu, 0.5) << c.text;
    EXPECT_NEAR(elapsed_seconds(), c.elapsed, 0.5) << c.text;
    std::string resumed = "Resuming from checkpoint pmin=" + std::to_string(c.start) + " in `" + path + "'.\n";
    EXPECT_EQ(out, c.start != 1000000000 ? resumed : "") << c.text;
  }
}

TEST_F(Checkpoint, MissingFileStartsAtTheRangeStart) {
  factor_count = 3;
  EXPECT_EQ(load_checkpoint(1000000000, 2000000000), 1000000000u);
  EXPECT_EQ(factor_count, 3u);
}

TEST_F(Checkpoint, QuietResumeInSobistratorMode) {
  progress_hooks.quiet_resume = true;
  dir.write("checkpoint.txt", "pmin=1500000000,factor_count=9\n");
  EXPECT_EQ(captured([] { EXPECT_EQ(load_checkpoint(1000000000, 2000000000), 1500000000u); }), "");
  EXPECT_EQ(factor_count, 9u);
}

TEST_F(Checkpoint, SavedCheckpointResumesWhereItWasWritten) {
  factor_count = 11;
  set_cpu_seconds(40);
  set_elapsed_seconds(80);
  save_checkpoint(1750000000);
  factor_count = 0;
  set_cpu_seconds(0);
  set_elapsed_seconds(0);
  EXPECT_EQ(load_checkpoint(1000000000, 2000000000), 1750000000u);
  EXPECT_EQ(factor_count, 11u);
  EXPECT_NEAR(cpu_seconds(), 40, 0.5);
  EXPECT_NEAR(elapsed_seconds(), 80, 0.5);
  // Resumed, the run's p_min is the checkpoint's p; the fraction done still counts from the range's start.
  p_min = 1750000000;
  save_checkpoint(1800000000);
  EXPECT_NE(dir.read("checkpoint.txt").find(",frac_done=0.800000,"), std::string::npos) << dir.read("checkpoint.txt");
  delete_checkpoint();
  EXPECT_FALSE(dir.exists("checkpoint.txt"));
  delete_checkpoint();  // nothing left to remove is fine
}

TEST_F(Checkpoint, UnreadableFileIsFatal) {
  for (const char *text : {"", "\n", "hello\n", "factor_count=3,pmin=1500000000\n"}) {
    dir.write("checkpoint.txt", text);
    EXPECT_EXIT(
        {
          dup2(2, 1);
          load_checkpoint(1000000000, 2000000000);
        },
        testing::ExitedWithCode(1), "^ERROR: Cannot read checkpoint from `" + path + "'\\.\n$")
        << text;
  }
}

// The done record: the checkpoint line for p_max with the range's start added, which only a start of exactly
// that range takes as done and no start resumes from.
TEST_F(Checkpoint, DoneRecordTellsOnlyItsOwnRangeThatItIsComplete) {
  factor_count = 7;
  save_range_done();
  const std::string text = dir.read("checkpoint.txt");
  EXPECT_TRUE(std::regex_match(text, std::regex("pmin=2000000000,factor_count=7,cpu_secs=[0-9]+\\.[0-9]{3},"
                                                "frac_done=1\\.000000,elapsed_secs=[0-9]+\\.[0-9]{3},"
                                                "done_from=1000000000\n")))
      << text;
  EXPECT_TRUE(load_range_done(1000000000, 2000000000));
  for (const auto &other : {std::pair<uint64_t, uint64_t>{1000000001, 2000000000}, {1000000000, 2000000001},
                            {999999999, 2000000000}})
    EXPECT_FALSE(load_range_done(other.first, other.second)) << other.first << ".." << other.second;
  // Its pmin lies inside a longer range; it must not resume that range there.
  factor_count = 3;
  EXPECT_EQ(captured([] { EXPECT_EQ(load_checkpoint(1000000000, 3000000000), 1000000000u); }), "");
  EXPECT_EQ(factor_count, 3u);
  dir.write("checkpoint.txt", "pmin=1500000000,factor_count=9,cpu_secs=1.000,frac_done=0.5,elapsed_secs=2.000\n");
  EXPECT_FALSE(load_range_done(1000000000, 2000000000));
  EXPECT_FALSE(load_range_done(1000000000, 1500000000));
  delete_checkpoint();
  EXPECT_FALSE(load_range_done(1000000000, 2000000000));
}

// The record lasts until the process ends through exit() (as boinc_finish ends it), and not past that.
TEST_F(Checkpoint, DoneRecordGoesWhenTheProcessExits) {
  for (bool by_exit : {true, false}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      save_range_done();
      delete_checkpoint_at_exit();
      delete_checkpoint_at_exit();  // once is enough; twice does no harm
      if (access(path.c_str(), F_OK) != 0) _exit(2);
      if (by_exit) exit(0);
      _exit(0);  // a process killed before its exit keeps the record
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(dir.exists("checkpoint.txt"), !by_exit);
  }
}
