// quorvel-wrapper running the real quorvel as a task of Debian's BOINC client: the task completes with every
// factor (against a brute force) while the client records a rising fraction done and CPU time; a suspend stops
// quorvel and a resume continues it with exactly one SIGSTOP and one SIGCONT; a quit (a suspension with apps
// not kept in memory) stops quorvel with SIGTERM, so that it writes its checkpoint, and the resumed task goes
// on from there; an abort kills quorvel; a killed client's task resumes quorvel from its checkpoint; every
// failure (quorvel's fatal error, a crash, a failed execv, a refused command line) reaches the client as a
// non-zero exit status with its reason in stderr; and the wrapper's own CPU time is a small fraction of
// quorvel's.
//
// Counting the signals without tracing: the wrapper polls once a second, and with a checkpoint period of one
// second (<disk_interval>1) every poll writes one "Progress:" line to the slot's stderr.txt, so the test can
// wait for a number of polls. A second SIGSTOP while quorvel is stopped stays pending (ShdPnd in /proc shows
// it until a SIGCONT); a SIGCONT sent while quorvel runs leaves no trace, so the test stops quorvel itself
// and checks that it stays stopped over several polls.
#include <gtest/gtest.h>
#include <signal.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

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

// Two readings of progress and CPU time that the client has recorded while quorvel runs. The test holds quorvel
// stopped (the wrapper knows nothing of it) after each new checkpoint until the client shows a higher fraction
// done and CPU time, so that the task cannot end before the client has recorded both, however loaded the machine
// (watching a free-running task of a few seconds saw a single reading under load).
TEST(WrapperClient, CompletesWithEveryFactorShowingProgressAndCpuTime) {
  auto expected = brute_force(p_short);
  boinc_client c(setup(p_short));
  c.start();
  unsigned long long pmin = 0;
  double quorvel_cpu = 0, fraction = 0, cpu = 0;
  for (int reading = 0; reading < 2; reading++) {
    SCOPED_TRACE(reading);
    sandbox_process q;
    ASSERT_TRUE(wait_until(
        [&] {
          q = quorvel(c);
          return q.pid > 0 && slot_checkpoint_pmin(c) > pmin && q.cpu_seconds > quorvel_cpu;
        },
        finish_deadline))
        << "a new checkpoint from quorvel\n" << c.diagnostics();
    kill(q.pid, SIGSTOP);
    ASSERT_TRUE(wait_until([&] { return quorvel_state(c) == 'T'; }, start_deadline)) << c.diagnostics();
    pmin = slot_checkpoint_pmin(c);
    quorvel_cpu = quorvel(c).cpu_seconds;
    task_info t;
    ASSERT_TRUE(c.wait_task(
        [&](const task_info &t) { return t.number("fraction done") > fraction && t.number("current CPU time") > cpu; },
        start_deadline, &t))
        << "the client shows more progress and CPU time\n" << c.diagnostics();
    fraction = t.number("fraction done");
    cpu = t.number("current CPU time");
    EXPECT_LT(fraction, 1.0);
    kill(q.pid, SIGCONT);
  }
  boinc_client::progress_trace tr = c.watch_until_finished();
  ASSERT_TRUE(tr.finished) << c.diagnostics();
  EXPECT_FALSE(tr.fell);
  for (double f : tr.fractions) EXPECT_GE(f, fraction);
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

// The end of a task of the long range that was stopped and resumed: status 0, and the lines of a resumed run.
void expect_resumed_result(boinc_client &c, const std::set<std::string> &want) {
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  EXPECT_EQ(c.result().exit_status, 0) << c.result().stderr_out;
  std::string problems;
  std::vector<std::string> lines = result_lines(c.output(), &problems);
  EXPECT_EQ(problems, "");
  EXPECT_EQ(b2::resumed_run_problems(lines, want, p_start, p_long), "");
}

TEST(WrapperClient, KilledClientsTaskResumesQuorvelFromItsCheckpoint) {
  auto expected = brute_force(p_long);
  boinc_client c(setup(p_long));
  c.start();
  // The wrapper misses the killed client's heartbeat, kills quorvel and exits; the restarted client's task
  // starts quorvel again, which resumes. quorvel is held stopped meanwhile (SIGKILL ends it all the same), so
  // that it cannot finish its range before the wrapper has noticed the kill.
  ASSERT_EQ(restart_from_checkpoint(c, "quorvel.log", p_start, p_long, [&] {
    pid_t pid = quorvel(c).pid;
    if (pid > 0) kill(pid, SIGSTOP);  // kill(-1) would stop every process of the user
  }), "");
  expect_resumed_result(c, expected.get());
}

// A suspension without <leave_apps_in_memory> makes the client ask a task that has checkpointed to quit: the
// wrapper sends quorvel SIGTERM, quorvel writes its checkpoint and ends, and the resumed task goes on from it.
TEST(WrapperClient, QuitStopsQuorvelWithSigtermAndTheTaskResumesFromItsCheckpoint) {
  auto expected = brute_force(p_long);
  boinc_client c(setup(p_long));
  c.start();
  ASSERT_TRUE(c.wait_task(
      [&](const task_info &t) { return t.number("CPU time at last checkpoint") > 0 && slot_checkpoint_pmin(c) > p_start; },
      finish_deadline))
      << c.diagnostics();
  c.task_op("suspend");
  ASSERT_TRUE(c.wait_no_apps()) << "the wrapper and quorvel left memory\n" << c.diagnostics();
  ASSERT_FALSE(c.task().finished()) << "quorvel ended before the quit: give it more work";
  std::string log = c.read_file(c.slot_dir() + "/quorvel.log");
  EXPECT_NE(log.find("because SIGTERM was received."), std::string::npos) << log;
  unsigned long long saved = slot_checkpoint_pmin(c);
  ASSERT_GT(saved, p_start);
  std::string err = c.read_file(c.slot_dir() + "/stderr.txt");
  EXPECT_EQ(err.find("app error"), std::string::npos) << err;

  c.task_op("resume");
  std::string resumed = std::to_string(saved) + " <= p <= " + std::to_string(p_long);
  EXPECT_TRUE(wait_until(
      [&] { return c.read_file(c.slot_dir() + "/quorvel.log").find(resumed) != std::string::npos; }, start_deadline))
      << "no run from " << resumed << "\n" << c.diagnostics();
  expect_resumed_result(c, expected.get());
}

// A script in place of quorvel, for the ends that quorvel itself does not give on demand.
struct fake_quorvel {
  temp_dir dir;
  std::string path = dir.file("quorvel");
  explicit fake_quorvel(const std::string &body) {
    dir.write("quorvel", "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
  }
};

// How failures reach the project: the client records only the low 8 bits of the wrapper's status, and each
// failure's must not be 0; stderr.txt, which comes back with the result, says why.
struct failure_case {
  const char *name;
  void (*change)(task_setup &s, const std::string &script);
  const char *script;  // the body of a fake quorvel; nullptr: the real one
  int exit_status;
  const char *message;  // in the returned stderr
  friend void PrintTo(const failure_case &c, std::ostream *os) { *os << c.name; }
};

class WrapperClientFailure : public ::testing::TestWithParam<failure_case> {};

TEST_P(WrapperClientFailure, EndsAsAComputeErrorWithANonZeroStatusAndItsReason) {
  const failure_case &f = GetParam();
  task_setup s = setup(p_short);
  std::unique_ptr<fake_quorvel> fake;
  if (f.script != nullptr) fake = std::make_unique<fake_quorvel>(f.script);
  f.change(s, fake ? fake->path : "");
  boinc_client c(s);
  c.start();
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  result_record r = c.result();
  EXPECT_EQ(r.state, 3) << "compute error";
  EXPECT_EQ(r.exit_status, f.exit_status) << r.stderr_out;
  EXPECT_NE(r.stderr_out.find(f.message), std::string::npos) << r.stderr_out;
}

void set_program(task_setup &s, const std::string &script) { s.app_files[1].source = script; }

INSTANTIATE_TEST_SUITE_P(
    Ends, WrapperClientFailure,
    ::testing::Values(
        failure_case{"fatal_error",
                     [](task_setup &s, const std::string &) {
                       s.inputs[0].text = "ABCD 3*2^$a-1 [x]\nnot a number\n";
                     },
                     nullptr, 1, "app error: 1 (wait status 256)\n"},
        failure_case{"crash", set_program, "kill -SEGV $$", 128 + SIGSEGV, "app error: 139 (wait status "},
        failure_case{"execv_failed",
                     [](task_setup &s, const std::string &) {
                       s.app_files[1].source = "";
                       s.app_files[1].text = "not a program\n";
                     },
                     nullptr, -148 & 0xff, "execv failed: Permission denied\n"},
        failure_case{"refused_command_line",
                     [](task_setup &s, const std::string &) { s.inputs[1].text = "quorvel -i input.txt -p 20000 -u 7\n"; },
                     nullptr, 1001 & 0xff, "refused `quorvel-command-line.txt': -u --uid"}),
    [](const auto &info) { return std::string(info.param.name); });

// The wrapper polls once a second: over a task of half a minute of quorvel or more its own CPU time stays far below
// 1% of quorvel's. Measured on the 15-core development machine under a load of 25 to 35 (quorvel, at priority 19,
// got 111 s of CPU in 185 s): 0.12 s, 0.11%; with an older, slower quorvel under a load of 40 to 60 (71 s of CPU in
// 350 s): 0.25 s, 0.35%; on two of its cores (taskset), over 85 s of quorvel's CPU: 0.09 to 0.11 s, 0.11% to 0.13%,
// and over 30 s: 0.03 s, 0.10%. The wrapper's cost grows with wall time, so the ratio is highest on a loaded
// machine; its fixed cost at the start weighs more in a shorter task, so the ratio does not fall with it.
TEST(WrapperClient, WrappersOwnCpuTimeIsSmall) {
  boinc_client c(setup(p_half_minute));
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
  ASSERT_GT(quorvel_cpu, 20.0) << "a task of half a minute or so";
  printf("wrapper CPU %.2f s, quorvel CPU %.2f s: %.3f%%\n", wrapper_cpu, quorvel_cpu, 100 * wrapper_cpu / quorvel_cpu);
  EXPECT_LT(wrapper_cpu, 0.01 * quorvel_cpu);
}

}  // namespace
