// The supervision of a real child: the launch with no arguments at priority 19, a failed execv, the relay of
// suspend and resume as one stop and one continue, and quit, abort and a lost heartbeat killing the child and
// ending the wrapper with status 0.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/run_program.h"
#include "wrapper/poll_loop.h"

namespace {

// A shell script in dir that runs body.
std::string script(const temp_dir &dir, const std::string &name, const std::string &body) {
  dir.write(name, "#!/bin/sh\n" + body + "\n");
  chmod(dir.file(name).c_str(), 0755);
  return dir.file(name);
}

// Polls until the child ends, as the wrapper's loop does, and returns its wait status.
int wait_for_end(const app_task &task) {
  int status = 0;
  bool failed = false;
  while (!poll_app(task, &status, &failed)) usleep(10000);
  EXPECT_FALSE(failed);
  return status;
}

// The process state letter of /proc/PID/stat (R, S, T, ...).
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t paren = all.rfind(')');
  return paren == std::string::npos || paren + 2 >= all.size() ? '?' : all[paren + 2];
}

TEST(LaunchApp, NoArgumentsLowestPriority) {
  temp_dir dir;
  std::string program = script(dir, "app", "echo \"$# $(nice)\" >\"$(dirname \"$0\")/launched.txt\"");
  app_task task;
  testing::internal::CaptureStderr();
  EXPECT_EQ(launch_app(task, program), 0);
  ASSERT_GT(task.pid, 0);
  int status = wait_for_end(task);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "wrapper: running " + program + "\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dir.read("launched.txt"), "0 19\n");
}

TEST(LaunchApp, FailedExecvEndsTheChildWithErrExec) {
  temp_dir dir;
  app_task task;
  testing::internal::CaptureStderr();
  launch_app(task, dir.file("missing"));
  int status = wait_for_end(task);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("execv failed: No such file or directory\n"), std::string::npos) << err;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), -148 & 0xff);  // ERR_EXEC
}

TEST(PollApp, FailedWaitpidEndsThePolling) {
  app_task task;
  task.pid = getppid();  // a process that is not this one's child
  int status = 12345;
  bool failed = false;
  EXPECT_TRUE(poll_app(task, &status, &failed));
  EXPECT_TRUE(failed);
}

// A child that runs until it is killed.
struct sleeper {
  temp_dir dir;
  app_task task;
  sleeper() {
    launch_app(task, script(dir, "app", "exec sleep 1000"));
  }
  ~sleeper() {
    if (task.pid <= 0) return;  // kill(-1) would reach every process of the user
    kill(task.pid, SIGKILL);
    waitpid(task.pid, nullptr, 0);
  }
  // Waits for the next stop or continue of the child; true for a stop.
  bool next_change() {
    int status = 0;
    while (waitpid(task.pid, &status, WUNTRACED | WCONTINUED) < 0 && errno == EINTR) {
    }
    return WIFSTOPPED(status);
  }
};

TEST(PollClientStatus, SuspendStopsResumeContinues) {
  testing::internal::CaptureStderr();
  sleeper s;
  BOINC_STATUS running{}, suspended{};
  suspended.suspended = 1;
  poll_client_status(s.task, running);
  for (int poll = 0; poll < 3; poll++) poll_client_status(s.task, suspended);
  EXPECT_TRUE(s.next_change());
  EXPECT_EQ(process_state(s.task.pid), 'T');
  for (int poll = 0; poll < 3; poll++) poll_client_status(s.task, running);
  EXPECT_FALSE(s.next_change());
  EXPECT_NE(process_state(s.task.pid), 'T');
  // A second suspension works like the first.
  poll_client_status(s.task, suspended);
  EXPECT_TRUE(s.next_change());
  poll_client_status(s.task, running);
  EXPECT_FALSE(s.next_change());
  testing::internal::GetCapturedStderr();
}

TEST(PollClientStatus, QuitAbortAndLostHeartbeatKillTheChildAndExitZero) {
  // The death test's forked copy of this process kills the sleeper, which stays this process's child.
  BOINC_STATUS no_heartbeat{}, quit{}, abort{}, suspended_abort{};
  no_heartbeat.no_heartbeat = 1;
  quit.quit_request = 1;
  abort.abort_request = 1;
  suspended_abort.suspended = 1;
  suspended_abort.abort_request = 1;
  for (const BOINC_STATUS &r : {no_heartbeat, quit, abort, suspended_abort}) {
    testing::internal::CaptureStderr();
    sleeper s;
    testing::internal::GetCapturedStderr();
    EXPECT_EXIT(poll_client_status(s.task, r), testing::ExitedWithCode(0), "");
    int status = 0;
    ASSERT_EQ(waitpid(s.task.pid, &status, 0), s.task.pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    s.task.pid = -1;
  }
}

}  // namespace
