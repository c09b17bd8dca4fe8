// The progress the wrapper reads from quorvel's checkpoint file: the "Progress:" line it writes and the
// fraction it reports, for the checkpoint's own format and the lines that stray from it; and when a poll
// re-reads the file and moves the checkpoint CPU time on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <boinc/app_ipc.h>

#include "common/run_program.h"
#include "wrapper/progress.h"

namespace {

struct reading_case {
  const char *name;
  const char *content;  // nullptr: no checkpoint file
  const char *line;     // what is written to standard error
  double fraction;
};

std::ostream &operator<<(std::ostream &os, const reading_case &c) { return os << c.name; }

class ReadFracDone : public testing::TestWithParam<reading_case> {};

TEST_P(ReadFracDone, LineAndFraction) {
  const reading_case &c = GetParam();
  temp_dir dir;
  if (c.content != nullptr) dir.write("checkpoint.txt", c.content);
  testing::internal::CaptureStderr();
  double fraction = read_frac_done(dir.file("checkpoint.txt"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  EXPECT_EQ(fraction, c.fraction);
}

const char quarter[] = "pmin=1000000000,factor_count=3,cpu_secs=12.500,frac_done=0.250000,elapsed_secs=13.000\n";

INSTANTIATE_TEST_SUITE_P(
    Checkpoints, ReadFracDone,
    testing::Values(
        reading_case{"quarter", quarter, "Progress: 0.25\n", 0.25},
        reading_case{"no_key", "pmin=1000000000,factor_count=3,cpu_secs=12.500\n", "Progress: 0\n", 0.0},
        reading_case{"negative", "pmin=5,frac_done=-0.5,elapsed_secs=1.000\n", "Progress: -0.5\n", 0.0},
        reading_case{"key_at_the_end", "pmin=1000000000,factor_count=3,frac_done=\n", "Progress: 0\n", 0.0},
        reading_case{"key_twice", "frac_done=0.125000,x=1,frac_done=0.750000,elapsed_secs=2.0\n", "Progress: 0.75\n",
                     0.75},
        // Only the first line counts, and a value is read up to the first character that cannot continue it.
        reading_case{"second_line_ignored", "pmin=5\nfrac_done=0.5\n", "Progress: 0\n", 0.0},
        reading_case{"exponent_form", "frac_done=2.5e-7,elapsed_secs=1\n", "Progress: 2.5e-07\n", 2.5e-7},
        reading_case{"not_a_number", "frac_done=abc\n", "Progress: 0\n", 0.0},
        reading_case{"empty_file", "", "Progress: 0\n", 0.0},
        reading_case{"no_file", nullptr, "", 0.0}),
    [](const testing::TestParamInfo<reading_case> &info) { return std::string(info.param.name); });

// The period as the client's init data gives it, through the BOINC library's own parser.
double period_from_init_data(const temp_dir &dir, const std::string &text) {
  dir.write("init_data.xml", "<app_init_data>\n<checkpoint_period>" + text + "</checkpoint_period>\n</app_init_data>\n");
  FILE *f = fopen(dir.file("init_data.xml").c_str(), "r");
  APP_INIT_DATA data;
  if (f == nullptr || parse_init_data_file(f, data) != 0) ADD_FAILURE() << "init data not parsed";
  if (f != nullptr) fclose(f);
  return checkpoint_period_or_default(data.checkpoint_period);
}

struct period_case {
  const char *text;  // in the init data
  double period;
};

TEST(CheckpointPeriod, ClampedToASaneRange) {
  temp_dir dir;
  const period_case cases[] = {{"300", 300.0}, {"1", 1.0},      {"0.5", 60.0},    {"0", 60.0},
                               {"-3", 60.0},   {"nan", 60.0},   {"-inf", 60.0},   {"inf", 3600.0},
                               {"1e19", 3600.0}, {"3600", 3600.0}, {"7200", 3600.0}};
  for (const period_case &c : cases) EXPECT_EQ(period_from_init_data(dir, c.text), c.period) << c.text;
}

// With every odd period the fraction done is still read again after the first CPU second: once per period of
// the child's CPU time (an unclamped NaN or 1e19 made it the first second's reading for good).
TEST(CheckpointPeriod, OddPeriodsStillRereadTheFraction) {
  for (const char *text : {"nan", "inf", "-inf", "1e19", "0.5"}) {
    SCOPED_TRACE(text);
    temp_dir dir;
    double period = period_from_init_data(dir, text);
    app_task task;
    testing::internal::CaptureStderr();
    dir.write("checkpoint.txt", "pmin=1,frac_done=0.100000,elapsed_secs=1\n");
    update_progress(task, 0.5, period, dir.file("checkpoint.txt"));
    dir.write("checkpoint.txt", "pmin=2,frac_done=0.400000,elapsed_secs=2\n");
    update_progress(task, 1.5, period, dir.file("checkpoint.txt"));  // between two readings
    progress_report r = update_progress(task, period + 0.3, period, dir.file("checkpoint.txt"));
    testing::internal::GetCapturedStderr();
    EXPECT_DOUBLE_EQ(r.fraction_done, 0.4);
    EXPECT_DOUBLE_EQ(r.checkpoint_cpu, period + 0.3);
  }
}

// A sequence of polls against one checkpoint file: the file changes between them, the child's CPU seconds
// grow, and the report must follow the reading rule.
struct poll_step {
  const char *frac_done;  // the checkpoint's field before this poll; nullptr: no file
  double child_cpu;
  bool reads;             // whether the poll writes a "Progress:" line
  double fraction, checkpoint_cpu;
};

TEST(UpdateProgress, RereadsOnMultiplesOfThePeriodAndMovesCheckpointTimeOnProgress) {
  temp_dir dir;
  const std::string checkpoint = dir.file("checkpoint.txt");
  app_task task;
  task.starting_cpu = 100.0;
  task.checkpoint_cpu = 100.0;
  const double period = checkpoint_period_or_default(0.5);  // 60 seconds
  const poll_step steps[] = {
      {nullptr, 0.2, true, 0.0, 100.0},      // at the start: no file, fraction 0, no progress
      {"0.100000", 0.9, true, 0.1, 100.9},   // still on second 0: read again, progress
      {"0.200000", 1.5, false, 0.1, 100.9},  // off the multiple: the file is not read
      {"0.200000", 59.9, false, 0.1, 100.9},
      {"0.300000", 60.4, true, 0.3, 160.4},  // on 60: read, progress
      {"0.300000", 60.8, true, 0.3, 160.4},  // read again, no progress: the checkpoint time stays
      {nullptr, 120.0, true, 0.0, 160.4},    // file gone: the fraction drops to 0
      {"0.500000", 180.2, true, 0.5, 280.2},
  };
  for (const poll_step &s : steps) {
    SCOPED_TRACE(testing::Message() << "child cpu " << s.child_cpu);
    if (s.frac_done != nullptr)
      dir.write("checkpoint.txt", std::string("pmin=1,factor_count=0,cpu_secs=1.000,frac_done=") + s.frac_done +
                                      ",elapsed_secs=1.000\n");
    else
      std::remove(checkpoint.c_str());
    testing::internal::CaptureStderr();
    progress_report r = update_progress(task, s.child_cpu, period, checkpoint);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Progress: ") != std::string::npos, s.reads && s.frac_done != nullptr) << err;
    EXPECT_DOUBLE_EQ(r.cpu_time, 100.0 + s.child_cpu);
    EXPECT_DOUBLE_EQ(r.fraction_done, s.fraction);
    EXPECT_DOUBLE_EQ(r.checkpoint_cpu, s.checkpoint_cpu);
  }
}

}  // namespace
