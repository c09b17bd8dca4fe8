// quorvel-wrapper running the real quorvel as a task of Debian's BOINC client: the task completes with every
// factor (against a brute force) while the client shows a rising fraction done and CPU time; a suspend stops
// quorvel and a resume continues it with exactly one SIGSTOP and one SIGCONT; an abort kills quorvel; a
// killed client's task resumes quorvel from its checkpoint; a bad term file is an application error 256; and
// the wrapper's own CPU time is a small fraction of quorvel's.
//
// Counting the signals without tracing: the wrapper polls once a second, and with a checkpoint period of one
// second (<disk_interval>1) every poll writes one "Progress:" line to the slot's stderr.txt, so the test can
// wait for a number of polls. A second SIGSTOP while quorvel is stopped stays pending (ShdPnd in /proc shows
// it until a SIGCONT); a SIGCONT sent while quorvel runs leaves no trace, so the test stops quorvel itself
// and checks that it stays stopped over several polls.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "boinc/sieve_tasks.h"

namespace {

using namespace wrapper_task;

sandbox_process quorvel(boinc_client &c) {
  std::vector<sandbox_process> p = c.apps(quorvel_comm);
  return p.empty() ? sandbox_process{-1, 0, "", '?', -1} : p[0];
}

char quorvel_state(boinc_client &c) { return quorvel(c).state; }

size_t polls(boinc_client &c) {
  std::string err = c.read_file(c.slot_dir() + "/stderr.txt");
  size_t count = 0;
  for (size_t at = err.find("Progress: "); at != std::string::npos; at = err.find("Progress: ", at + 1)) count++;
  return count;
}

// Waits until the wrapper has polled n more times.
bool wait_polls(boinc_client &c, size_t n) {
  size_t from = polls(c);
  return wait_until([&] { return polls(c) >= from + n; }, start_deadline);
}

// Stops quorvel itself and tells whether it is still stopped three polls later (the wrapper would have sent
// it a SIGCONT of its own); continues it again.
::testing::AssertionResult stop_holds_over_polls(boinc_client &c, pid_t pid) {
  kill(pid, SIGSTOP);
  if (!wait_until([&] { return quorvel_state(c) == 'T'; }, start_deadline))
    return ::testing::AssertionFailure() << "quorvel did not stop";
  bool polled = wait_polls(c, 3);
  char state = quorvel_state(c);
  kill(pid, SIGCONT);
  if (!wait_until([&] { return quorvel_state(c) != 'T'; }, start_deadline))
    return ::testing::AssertionFailure() << "quorvel did not continue";
  if (!polled) return ::testing::AssertionFailure() << "the wrapper stopped polling";
  if (state != 'T') return ::testing::AssertionFailure() << "the wrapper sent a SIGCONT of its own";
  return ::testing::AssertionSuccess();
}

bool stop_pending(pid_t pid) {
  unsigned long long mask = std::strtoull(proc_status_field(pid, "ShdPnd").c_str(), nullptr, 16) |
                            std::strtoull(proc_status_field(pid, "SigPnd").c_str(), nullptr, 16);
  return (mask & (1ULL << (SIGSTOP - 1))) != 0;
}

TEST(WrapperClient, CompletesWithEveryFactorShowingProgressAndCpuTime) {
  auto expected = brute_force(p_short);
  boinc_client c(setup(p_short));
  c.start();
  boinc_client::progress_trace tr = c.watch_until_finished();
  ASSERT_TRUE(tr.finished) << c.diagnostics();
  EXPECT_GE(tr.fractions.size(), 2u) << "fraction done from quorvel's checkpoint";
  EXPECT_GE(tr.cpu.size(), 2u) << "quorvel's CPU time";
  EXPECT_FALSE(tr.fell);
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  result_record r = c.result();
  EXPECT_EQ(r.state, 4) << "output file waiting for its upload";
  EXPECT_EQ(r.exit_status, 0) << r.stderr_out;
  std::string problems;
  std::vector<std::string> got = result_lines(c.output(), &problems);
  EXPECT_EQ(problems, "");
  std::set<std::string> want = expected.get();
  EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end())) << b2::difference(got, want);
  EXPECT_GT(want.size(), 50u);
}

TEST(WrapperClient, SuspendStopsQuorvelWithOneStopAndResumeWithOneCont) {
  task_setup s = setup(p_long);
  s.leave_apps_in_memory = true;  // else the client has a task that has checkpointed quit, not stop
  boinc_client c(s);
  c.start();
  ASSERT_TRUE(wait_until([&] { return quorvel(c).cpu_seconds > 1 && polls(c) > 0; }, start_deadline))
      << c.diagnostics();
  pid_t pid = quorvel(c).pid;

  // Running: the wrapper sends no SIGCONT of its own.
  EXPECT_TRUE(stop_holds_over_polls(c, pid)) << "before the suspension";

  // Suspended: stopped, and however many polls the suspension lasts, no second SIGSTOP and no SIGCONT.
  c.task_op("suspend");
  ASSERT_TRUE(wait_until([&] { return quorvel_state(c) == 'T'; }, start_deadline)) << c.diagnostics();
  double cpu = quorvel(c).cpu_seconds;
  ASSERT_TRUE(wait_polls(c, 6)) << c.diagnostics();
  EXPECT_EQ(quorvel_state(c), 'T') << "SIGCONT during the suspension";
  EXPECT_FALSE(stop_pending(pid)) << "a second SIGSTOP during the suspension";
  EXPECT_EQ(quorvel(c).cpu_seconds, cpu);
  EXPECT_EQ(quorvel(c).pid, pid);

  // Resumed: running again, and no further SIGCONT (the test's stop holds) or SIGSTOP (it runs on).
  c.task_op("resume");
  ASSERT_TRUE(wait_until([&] { return quorvel_state(c) != 'T'; }, start_deadline)) << c.diagnostics();
  EXPECT_TRUE(stop_holds_over_polls(c, pid)) << "a second SIGCONT after the resume";
  ASSERT_TRUE(wait_polls(c, 3)) << c.diagnostics();
  EXPECT_NE(quorvel_state(c), 'T') << "SIGSTOP after the resume";
  EXPECT_GT(quorvel(c).cpu_seconds, cpu) << "quorvel continued";
  EXPECT_FALSE(c.task().finished()) << "quorvel ended before the last check: give it more work";
  c.task_op("abort");
}

TEST(WrapperClient, AbortKillsQuorvelAndEndsTheTask) {
  boinc_client c(setup(p_long));
  c.start();
  ASSERT_TRUE(wait_until([&] { return quorvel(c).cpu_seconds > 0.5; }, start_deadline)) << c.diagnostics();
  c.task_op("abort");
  ASSERT_TRUE(wait_until([&] { return quorvel(c).pid < 0; }, start_deadline)) << "quorvel outlived the abort";
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  EXPECT_EQ(c.result().state, 6) << "aborted";
  EXPECT_TRUE(c.wait_no_apps()) << c.diagnostics();
}

TEST(WrapperClient, KilledClientsTaskResumesQuorvelFromItsCheckpoint) {
  auto expected = brute_force(p_long);
  boinc_client c(setup(p_long));
  c.start();
  // The wrapper misses the killed client's heartbeat, kills quorvel and exits; the restarted client's task
  // starts quorvel again, which resumes. The task is long enough for quorvel to be still at work then.
  ASSERT_EQ(restart_from_checkpoint(c, "quorvel.log", p_start, p_long), "");
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  EXPECT_EQ(c.result().exit_status, 0) << c.result().stderr_out;
  std::string problems;
  std::vector<std::string> lines = result_lines(c.output(), &problems);
  EXPECT_EQ(problems, "");
  EXPECT_EQ(b2::resumed_run_problems(lines, expected.get(), p_start, p_long), "");
}

TEST(WrapperClient, BadTermFileEndsAsAnAppError256) {
  boinc_client c(setup(p_short, "ABCD 3*2^$a-1 [x]\nnot a number\n"));
  c.start();
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  result_record r = c.result();
  EXPECT_EQ(r.state, 3) << "compute error";
  // The client keeps only the low 8 bits of the exit status (7.20.5 does not read the status that
  // boinc_finish writes to its finish file), so it records the wrapper's 256 as 0: the wrapper's own
  // lines, which the client keeps, carry the status.
  EXPECT_NE(r.stderr_out.find("app error: 256\n"), std::string::npos) << r.stderr_out;
  EXPECT_NE(r.stderr_out.find("called boinc_finish(256)"), std::string::npos) << r.stderr_out;
}

// The wrapper polls once a second: over a task of a minute of quorvel its own CPU time stays far below 1% of
// quorvel's. Measured on the 15-core development machine loaded about four-fold (quorvel, at priority 19, got
// 71 s of CPU in 350 s): 0.25 s, 0.35%. The wrapper's cost grows with wall time, so the ratio is highest on a
// loaded machine.
TEST(WrapperClient, WrappersOwnCpuTimeIsSmall) {
  boinc_client c(setup(p_minute));
  c.start();
  double wrapper_cpu = 0, quorvel_cpu = 0;
  boinc_client::progress_trace tr = c.watch_until_finished([&](const task_info &) {
    for (const sandbox_process &p : c.apps()) {
      if (p.comm == wrapper_comm) wrapper_cpu = std::max(wrapper_cpu, p.cpu_seconds);
      if (p.comm == quorvel_comm) quorvel_cpu = std::max(quorvel_cpu, p.cpu_seconds);
    }
  });
  ASSERT_TRUE(tr.finished) << c.diagnostics();
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  EXPECT_EQ(c.result().exit_status, 0);
  ASSERT_GT(quorvel_cpu, 60.0) << "a task of a minute or more";
  printf("wrapper CPU %.2f s, quorvel CPU %.2f s: %.3f%%\n", wrapper_cpu, quorvel_cpu, 100 * wrapper_cpu / quorvel_cpu);
  EXPECT_LT(wrapper_cpu, 0.01 * quorvel_cpu);
}

}  // namespace
