// merrowin as a real BOINC application under Debian's client: the task completes with every factor in its
// output file (against a brute force), the fraction done rises, checkpoints follow the client's
// <disk_interval>, a suspend stops the sieve and a resume continues it, and a killed client's task resumes
// from merrowin's checkpoint with exactly the factors of an uninterrupted run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "boinc/sieve_tasks.h"

namespace {

using namespace merrowin_task;

double merrowin_cpu(boinc_client &c) {
  std::vector<sandbox_process> p = c.apps(program_name);
  return p.empty() ? -1 : p[0].cpu_seconds;
}

TEST(MerrowinClient, CompletesWithEveryFactorWhileTheFractionDoneRises) {
  auto expected = brute_force(p_short);
  boinc_client c(setup(p_short, 60, true));
  c.start();
  boinc_client::progress_trace tr = c.watch_until_finished();
  ASSERT_TRUE(tr.finished) << c.diagnostics();
  EXPECT_GE(tr.fractions.size(), 3u) << "fraction done shown while the sieve ran";
  EXPECT_FALSE(tr.fell);
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  result_record r = c.result();
  EXPECT_EQ(r.state, 4) << "output file waiting for its upload";
  EXPECT_EQ(r.exit_status, 0) << c.diagnostics();
  std::set<std::string> want = expected.get();
  std::vector<std::string> got = result_lines(c.output());
  EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end())) << b2::difference(got, want) << r.stderr_out;
  EXPECT_GT(want.size(), 100u);
}

struct checkpoint_case {
  const char *name;
  double disk_interval;
  bool checkpoints;
  friend void PrintTo(const checkpoint_case &c, std::ostream *os) { *os << c.name; }
};

class MerrowinCheckpoints : public ::testing::TestWithParam<checkpoint_case> {};

TEST_P(MerrowinCheckpoints, FollowTheClientsDiskInterval) {
  boinc_client c(setup(p_long, GetParam().disk_interval));
  c.start();
  bool file_seen = false;
  double checkpoint_cpu = 0;
  std::string checkpoint = c.slot_dir() + "/checkpoint.txt";
  boinc_client::progress_trace tr = c.watch_until_finished([&](const task_info &t) {
    // The done record that stands in for the checkpoint once the range is complete does not count.
    std::string text = c.read_file(checkpoint);
    file_seen = file_seen || (!text.empty() && text.find(",done_from=") == std::string::npos);
    checkpoint_cpu = std::max(checkpoint_cpu, t.number("CPU time at last checkpoint"));
  });
  ASSERT_TRUE(tr.finished) << c.diagnostics();
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  result_record r = c.result();
  EXPECT_EQ(r.exit_status, 0);
  // merrowin asks for a checkpoint every 5 s: the run must have lasted long enough to ask.
  ASSERT_GT(r.elapsed, 6.0) << "too short a run to show the checkpoint period";
  EXPECT_EQ(file_seen, GetParam().checkpoints) << "checkpoint.txt in the slot";
  EXPECT_EQ(checkpoint_cpu > 0, GetParam().checkpoints) << "checkpoint reported to the client";
  for (const std::string &line : result_lines(c.output()))
    EXPECT_TRUE(b2::true_factor(line, p_start, p_long)) << line;
}

INSTANTIATE_TEST_SUITE_P(DiskInterval, MerrowinCheckpoints,
                         ::testing::Values(checkpoint_case{"short", 1, true}, checkpoint_case{"long", 3600, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MerrowinClient, SuspendStopsTheSieveAndResumeContinuesIt) {
  auto expected = brute_force(p_short);
  task_setup s = setup(p_short, 60);
  s.leave_apps_in_memory = true;  // else the client has a task that has checkpointed quit, not stop
  boinc_client c(s);
  c.start();
  ASSERT_TRUE(wait_until([&] { return merrowin_cpu(c) > 0.5; }, start_deadline)) << c.diagnostics();
  c.task_op("suspend");
  ASSERT_TRUE(c.wait_task([](const task_info &t) { return t.active_state() == "SUSPENDED"; }, start_deadline))
      << c.diagnostics();
  // Stopped: the CPU time settles, then stays put but for the BOINC library's own timer thread, which
  // takes a few milliseconds a second (the sieve would take the whole second).
  constexpr double timer_thread = 0.05;
  double settled = -1;
  ASSERT_TRUE(wait_until(
      [&] {
        double a = merrowin_cpu(c);
        usleep(1000000);
        settled = merrowin_cpu(c);
        return a >= 0 && settled - a < timer_thread;
      },
      start_deadline))
      << c.diagnostics();
  usleep(3000000);
  EXPECT_LT(merrowin_cpu(c) - settled, 3 * timer_thread) << "merrowin went on sieving while suspended";
  EXPECT_FALSE(c.task().finished());
  c.task_op("resume");
  ASSERT_TRUE(wait_until([&] { return merrowin_cpu(c) > settled + 0.3 || c.task().finished(); }, start_deadline))
      << c.diagnostics();
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  EXPECT_EQ(c.result().exit_status, 0);
  std::set<std::string> want = expected.get();
  std::vector<std::string> got = result_lines(c.output());
  EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end())) << b2::difference(got, want);
}

TEST(MerrowinClient, KilledClientsTaskResumesFromTheCheckpoint) {
  auto expected = brute_force(p_long);
  boinc_client c(setup(p_long, 1));
  c.start();
  // merrowin misses the killed client's heartbeat and exits; the restarted client's task resumes.
  ASSERT_EQ(restart_from_checkpoint(c, "merrowin.log", p_start, p_long), "");
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  EXPECT_EQ(c.result().exit_status, 0);
  // Exactly the lines of an uninterrupted run: the resumed task takes back the factors found before.
  std::set<std::string> want = expected.get();
  std::vector<std::string> got = result_lines(c.output());
  EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end())) << b2::difference(got, want);
}

}  // namespace
