// A task that Debian's client makes quit and start again, three times, returns exactly the lines of one
// uninterrupted run (against a brute force, line ends aside): merrowin on its own, and the wrapper with the
// real quorvel. The client tells a task to quit when it is suspended with apps not kept in memory and has
// checkpointed; the resume starts the app anew in the same slot, from its checkpoint. An app that quits
// between two checkpoints has written factor lines that its checkpoint does not cover.
#include <gtest/gtest.h>

#include "boinc/sieve_tasks.h"

namespace {

// Waits until the client has recorded a checkpoint of the running task newer than the last one it knew,
// suspends the task (the app quits), and resumes it once no app process is left (the app starts again).
// "" when all went so, else what did not.
std::string quit_and_restart(boinc_client &c) {
  const double known = c.task().number("CPU time at last checkpoint");
  task_info t;
  if (!c.wait_task(
          [&](const task_info &now) {
            return now.finished() ||
                   (now.active_state() == "EXECUTING" && now.number("CPU time at last checkpoint") > known);
          },
          finish_deadline, &t))
    return "no new checkpoint\n" + c.diagnostics();
  if (t.finished()) return "the task ended before it could be made to quit: it needs more work";
  c.task_op("suspend");
  if (!wait_until([&] { return c.apps().empty(); }, start_deadline))
    return "the app did not quit when the task was suspended\n" + c.diagnostics();
  if (c.task().finished()) return "the task ended while it was suspended\n" + c.diagnostics();
  c.task_op("resume");
  if (!c.wait_task([&](const task_info &now) { return now.finished() || !c.apps().empty(); }, start_deadline))
    return "the app did not start again\n" + c.diagnostics();
  return "";
}

// Starts the task, makes it quit and start again three times, and waits for its end, which must be a success.
void run_with_three_quits(boinc_client &c) {
  c.start();
  for (int i = 0; i < 3; i++) ASSERT_EQ(quit_and_restart(c), "") << "quit " << i + 1;
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  result_record r = c.result();
  EXPECT_EQ(r.exit_status, 0) << r.stderr_out;
  EXPECT_EQ(r.state, 4) << "output file waiting for its upload";
}

TEST(InterruptedTask, MerrowinMadeToQuitThreeTimesReturnsTheLinesOfOneRun) {
  // About 12 s of sieving on the development machine; with -s 0 merrowin asks for a checkpoint at every
  // check of its timers, and the client grants one every second.
  const uint64_t p1 = merrowin_task::p_long / 2;
  auto expected = merrowin_task::brute_force(p1);
  task_setup s = merrowin_task::setup(p1, 1);
  s.command_line += " -s 0";
  boinc_client c(s);
  ASSERT_NO_FATAL_FAILURE(run_with_three_quits(c));
  std::set<std::string> want = expected.get();
  std::vector<std::string> got = merrowin_task::result_lines(c.output());
  EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end())) << b2::difference(got, want);
}

TEST(InterruptedTask, WrapperMadeToQuitThreeTimesReturnsTheLinesOfOneRun) {
  // About 10 s of quorvel on the development machine, which checkpoints every second (-S 1).
  const uint64_t p1 = wrapper_task::p_long / 2;
  auto expected = wrapper_task::brute_force(p1);
  boinc_client c(wrapper_task::setup(p1));
  ASSERT_NO_FATAL_FAILURE(run_with_three_quits(c));
  std::string problems;
  std::vector<std::string> got = wrapper_task::result_lines(c.output(), &problems);
  EXPECT_EQ(problems, "");
  std::set<std::string> want = expected.get();
  EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end())) << b2::difference(got, want);
}

}  // namespace
