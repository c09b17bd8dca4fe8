// A task that fails says so to the project: it ends with a non-zero exit status in the client, and the
// stderr that the client returns holds the program's ERROR line. quorvel under the wrapper writes it to the
// standard error it inherits (the slot's stderr.txt); merrowin to its own, after boinc_init.
// The wrapper's exit status for quorvel's fatal error (status 256, whose low 8 bits the client keeps) is
// made non-zero by the wrapper's own change to its statuses.
#include <gtest/gtest.h>

#include "boinc/sieve_tasks.h"

namespace {

// Runs the task to its end, which must be a compute error; returns what the client recorded.
result_record failed_result(boinc_client &c) {
  c.start();
  EXPECT_TRUE(c.wait_result()) << c.diagnostics();
  result_record r = c.result();
  EXPECT_EQ(r.state, 3) << "compute error";
  return r;
}

TEST(FailedTask, WrapperTaskWhoseQuorvelFailsReturnsItsErrorLine) {
  boinc_client c(wrapper_task::setup(wrapper_task::p_short, "ABCD 3*2^$a-1 [x]\nnot a number\n"));
  result_record r = failed_result(c);
  EXPECT_NE(r.exit_status, 0) << r.stderr_out;
  EXPECT_NE(r.stderr_out.find("ERROR: Invalid or unrecognised file `input.txt'.\n"), std::string::npos) << r.stderr_out;
}

TEST(FailedTask, MerrowinTaskWithABadAbcFileReturnsItsErrorLine) {
  task_setup s = merrowin_task::setup(merrowin_task::p_short, 60);
  s.inputs[0].text = "not an ABC file\n1000\n";
  boinc_client c(s);
  result_record r = failed_result(c);
  EXPECT_EQ(r.exit_status, 1) << r.stderr_out;
  EXPECT_NE(r.stderr_out.find("ERROR: Line 1: Invalid ABC header in input file `"), std::string::npos) << r.stderr_out;
}

}  // namespace
