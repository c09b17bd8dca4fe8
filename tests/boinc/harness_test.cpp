// The client harness itself, with a tiny real BOINC app: a task starts and completes with its output file
// and exit status where the tests read them, two clients run side by side, a killed client resumes the task
// from the app's checkpoint, an abort ends the task, and teardown leaves no process behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "boinc/boinc_client.h"

namespace {

// hold: the app waits after that many steps until the test lets it go on (-1: it never waits).
task_setup tiny_task(int steps, double disk_interval = 60, int status = 0, int hold = -1) {
  task_setup s;
  s.app_files = {{"tiny_app_1.00", "", QV_TINY_APP, "", true}};
  s.command_line = std::to_string(steps) + " " + std::to_string(status) + " " + std::to_string(hold);
  s.disk_interval = disk_interval;
  return s;
}

TEST(BoincHarness, TaskStartsAndCompletesWithItsOutputAndStatus) {
  boinc_client c(tiny_task(40));
  c.start();
  ASSERT_TRUE(c.wait_running()) << c.diagnostics();
  boinc_client::progress_trace tr = c.watch_until_finished();
  ASSERT_TRUE(tr.finished) << c.diagnostics();
  EXPECT_GE(tr.fractions.size(), 2u) << "the fraction done rises while the task runs";
  EXPECT_FALSE(tr.fell);
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  EXPECT_EQ(c.output(), "steps 40 from 0\n");
  result_record r = c.result();
  EXPECT_EQ(r.state, 4) << "output file waiting for its upload";
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.stderr_out.find("called boinc_finish(0)"), std::string::npos) << r.stderr_out;
  EXPECT_TRUE(c.wait_no_apps()) << c.diagnostics();
}

TEST(BoincHarness, AppStatusEndsAsComputeError) {
  boinc_client c(tiny_task(3, 60, 3));
  c.start();
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  result_record r = c.result();
  EXPECT_EQ(r.state, 3) << "compute error";
  EXPECT_EQ(r.exit_status, 3);
}

TEST(BoincHarness, TwoClientsRunSideBySide) {
  boinc_client a(tiny_task(20)), b(tiny_task(21));
  a.start();
  b.start();
  ASSERT_TRUE(a.wait_result()) << a.diagnostics();
  ASSERT_TRUE(b.wait_result()) << b.diagnostics();
  EXPECT_EQ(a.output(), "steps 20 from 0\n");
  EXPECT_EQ(b.output(), "steps 21 from 0\n");
}

// The app is held at a step until the client has been killed and started again: held, it cannot finish
// unnoticed while the killed client is gone (it notices only after up to 10 s), however slow the machine.
TEST(BoincHarness, KilledClientResumesTheTaskFromItsCheckpoint) {
  constexpr int hold = 20;
  boinc_client c(tiny_task(40, 1, 0, hold));
  c.start();
  // The app's checkpoint holds the step it waits at, and the client has recorded a checkpoint.
  std::string state = c.slot_dir() + "/state";
  ASSERT_TRUE(c.wait_task(
      [&](const task_info &t) {
        return t.number("CPU time at last checkpoint") > 0 && c.read_file(state) == std::to_string(hold) + "\n";
      },
      finish_deadline))
      << c.diagnostics();
  c.kill_client();
  // The app notices the missing heartbeat and exits by itself.
  ASSERT_TRUE(c.wait_no_apps()) << c.diagnostics();
  ASSERT_NE(access((c.slot_dir() + "/boinc_finish_called").c_str(), F_OK), 0) << "the task ended while held";
  std::ofstream(c.slot_dir() + "/go").put('\n');
  c.start();
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  EXPECT_EQ(c.output(), "steps 40 from " + std::to_string(hold) + "\n") << c.diagnostics();
  EXPECT_EQ(c.result().exit_status, 0);
}

TEST(BoincHarness, AbortEndsTheTaskAndTeardownLeavesNothing) {
  std::vector<pid_t> pids;
  {
    boinc_client c(tiny_task(100000));
    c.start();
    ASSERT_TRUE(c.wait_running()) << c.diagnostics();
    ASSERT_TRUE(wait_until([&] { return !c.apps().empty(); }, start_deadline)) << c.diagnostics();
    c.task_op("abort");
    ASSERT_TRUE(c.wait_result()) << c.diagnostics();
    EXPECT_EQ(c.result().state, 6) << "aborted";
    EXPECT_TRUE(c.wait_no_apps()) << c.diagnostics();
  }
  {
    boinc_client c(tiny_task(100000));
    c.start();
    ASSERT_TRUE(c.wait_running()) << c.diagnostics();
    ASSERT_TRUE(wait_until([&] { return !c.apps().empty(); }, start_deadline)) << c.diagnostics();
    for (const sandbox_process &p : c.apps()) pids.push_back(p.pid);
    pids.push_back(c.client_pid());
  }
  for (pid_t pid : pids) EXPECT_NE(kill(pid, 0), 0) << "process " << pid << " outlived its sandbox";
}

}  // namespace
