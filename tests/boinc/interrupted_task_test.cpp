// A task that Debian's client makes quit and start again, three times, returns exactly the lines of one
// uninterrupted run (against a brute force, line ends aside): merrowin on its own, and the wrapper with the
// real quorvel. The client tells a task to quit when it is suspended with apps not kept in memory and has
// checkpointed; the resume starts the app anew in the same slot, from its checkpoint. An app that quits
// between two checkpoints has written factor lines that its checkpoint does not cover.
//
// Each quit comes at a checkpoint the client has recorded, and the program that sieves is held stopped from
// there until the quit reaches it, so that it does only a moment's work past that checkpoint however fast the
// machine: the three quits land in the middle of the range, each further on, and the task stays short. The
// wrapper goes on polling while quorvel is held and passes on the quit as a SIGTERM, which stays pending until
// the test continues quorvel; merrowin, which reports its checkpoints itself, is held once the client has
// recorded one and continued once the client has sent the quit.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "boinc/sieve_tasks.h"

namespace {

// What to hold for one kind of task.
struct hold_plan {
  const char *held;  // the comm of the process held stopped
  // Whether the hold starts as soon as the slot's checkpoint file is new (else once the client has recorded
  // a new checkpoint).
  bool at_checkpoint_file;
  // Whether the quit has reached the held process (or the task, for want of it).
  bool (*quit_arrived)(pid_t held, const task_info &task);
};

bool sigterm_pending(pid_t pid, const task_info &) {
  unsigned long long mask = std::strtoull(proc_status_field(pid, "ShdPnd").c_str(), nullptr, 16) |
                            std::strtoull(proc_status_field(pid, "SigPnd").c_str(), nullptr, 16);
  return (mask & (1ULL << (SIGTERM - 1))) != 0;
}

bool quit_sent(pid_t, const task_info &task) { return task.active_state() == "QUIT_PENDING"; }

const hold_plan hold_quorvel = {wrapper_task::quorvel_comm, true, sigterm_pending};
const hold_plan hold_merrowin = {merrowin_task::program_name, false, quit_sent};

pid_t pid_of(boinc_client &c, const char *comm) {
  std::vector<sandbox_process> p = c.apps(comm);
  return p.empty() ? -1 : p[0].pid;
}

// Waits until the client has recorded a checkpoint of the running task newer than the last one it knew (and,
// for at_checkpoint_file, the slot holds a checkpoint past *pmin), holds the sieving process, suspends the
// task (the app quits), and resumes it once no app process is left (the app starts again). *pmin becomes the
// checkpoint the app left. "" when all went so, else what did not.
std::string quit_and_restart(boinc_client &c, const hold_plan &plan, unsigned long long *pmin) {
  const double known = c.task().number("CPU time at last checkpoint");
  auto recorded = [&](const task_info &now) {
    return now.active_state() == "EXECUTING" && now.number("CPU time at last checkpoint") > known;
  };
  pid_t held = -1;
  auto hold = [&] {
    held = pid_of(c, plan.held);
    if (held > 0) kill(held, SIGSTOP);
    return held > 0;
  };
  task_info t;
  auto new_file = [&](const task_info &now) { return now.finished() || (slot_checkpoint_pmin(c) > *pmin && hold()); };
  if (plan.at_checkpoint_file && !c.wait_task(new_file, finish_deadline, &t))
    return "no new checkpoint file\n" + c.diagnostics();
  auto new_record = [&](const task_info &now) { return now.finished() || (recorded(now) && (held > 0 || hold())); };
  if (!c.wait_task(new_record, finish_deadline, &t)) return "no new checkpoint recorded\n" + c.diagnostics();
  if (t.finished()) return "the task ended before it could be made to quit: it needs more work";
  c.task_op("suspend");
  bool arrived = c.wait_task(
      [&](const task_info &now) { return pid_of(c, plan.held) != held || plan.quit_arrived(held, now); },
      start_deadline);
  kill(held, SIGCONT);
  if (!arrived) return "the quit did not come\n" + c.diagnostics();
  if (!wait_until([&] { return c.apps().empty(); }, start_deadline))
    return "the app did not quit when the task was suspended\n" + c.diagnostics();
  if (c.task().finished() || access((c.slot_dir() + "/boinc_finish_called").c_str(), F_OK) == 0)
    return "the task ended before it could be made to quit: it needs more work\n" + c.diagnostics();
  unsigned long long left = slot_checkpoint_pmin(c);
  if (left <= *pmin) return "no checkpoint past " + std::to_string(*pmin) + " after the quit\n" + c.diagnostics();
  *pmin = left;
  printf("quit at p = %llu\n", left);
  c.task_op("resume");
  if (!c.wait_task([&](const task_info &now) { return now.finished() || !c.apps().empty(); }, start_deadline))
    return "the app did not start again\n" + c.diagnostics();
  return "";
}

// Starts the task, makes it quit and start again three times, and waits for its end, which must be a success.
void run_with_three_quits(boinc_client &c, const hold_plan &plan, uint64_t p1) {
  c.start();
  unsigned long long pmin = 0;
  for (int i = 0; i < 3; i++) ASSERT_EQ(quit_and_restart(c, plan, &pmin), "") << "quit " << i + 1;
  EXPECT_LT(pmin, p1) << "the last quit came in the range";
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  result_record r = c.result();
  EXPECT_EQ(r.exit_status, 0) << r.stderr_out;
  EXPECT_EQ(r.state, 4) << "output file waiting for its upload";
}

TEST(InterruptedTask, MerrowinMadeToQuitThreeTimesReturnsTheLinesOfOneRun) {
  // With -s 0 merrowin asks for a checkpoint at every check of its timers, and the client grants one every
  // second; it sieves on for about 3 s from each start until the client has recorded one, so the range is
  // the long one (about 25 s of sieving).
  const uint64_t p1 = merrowin_task::p_long;
  auto expected = merrowin_task::brute_force(p1);
  task_setup s = merrowin_task::setup(p1, 1);
  s.command_line += " -s 0";
  boinc_client c(s);
  ASSERT_NO_FATAL_FAILURE(run_with_three_quits(c, hold_merrowin, p1));
  std::set<std::string> want = expected.get();
  std::vector<std::string> got = merrowin_task::result_lines(c.output());
  EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end())) << b2::difference(got, want);
}

TEST(InterruptedTask, WrapperMadeToQuitThreeTimesReturnsTheLinesOfOneRun) {
  // quorvel checkpoints every second (-S 1).
  const uint64_t p1 = wrapper_task::p_long / 2;
  auto expected = wrapper_task::brute_force(p1);
  boinc_client c(wrapper_task::setup(p1));
  ASSERT_NO_FATAL_FAILURE(run_with_three_quits(c, hold_quorvel, p1));
  std::string problems;
  std::vector<std::string> got = wrapper_task::result_lines(c.output(), &problems);
  EXPECT_EQ(problems, "");
  std::set<std::string> want = expected.get();
  EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end())) << b2::difference(got, want);
}

}  // namespace
