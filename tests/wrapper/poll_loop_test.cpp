// The supervision of a real child: the launch with no arguments at priority 19, a failed execv, the relay of
// suspend and resume as one stop and one continue; a quit that gives the child a SIGTERM and time to write its
// checkpoint before SIGKILL, abort and a lost heartbeat that kill it at once, each ending the wrapper with
// status 0; and a child that never outlives its wrapper, whether the wrapper is killed or is sent SIGTERM or
// SIGHUP (which it passes on before it ends by the same signal). Every wait has a deadline.
#include <gtest/gtest.h>

#include <boinc/error_numbers.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/run_program.h"
#include "wrapper/child_waits.h"
#include "wrapper/poll_loop.h"

namespace {

using namespace child_waits;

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
  EXPECT_TRUE(eventually([&] { return poll_app(task, &status, &failed); })) << "the child did not end";
  EXPECT_FALSE(failed);
  return status;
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

// The launch itself tells a failed execv, whatever exit code quorvel could have: ERR_EXEC, whose low 8 bits
// (108) are not 0, with the reason; the child is reaped.
TEST(LaunchApp, FailedExecvIsErrExecWithTheReason) {
  temp_dir dir;
  dir.write("not_executable", "#!/bin/sh\n");
  struct failure {
    std::string program;
    const char *reason;
  };
  for (const failure &f : {failure{dir.file("missing"), "No such file or directory"},
                           failure{dir.file("not_executable"), "Permission denied"}}) {
    app_task task;
    testing::internal::CaptureStderr();
    int status = launch_app(task, f.program);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, ERR_EXEC);
    EXPECT_NE(status & 0xff, 0);
    EXPECT_NE(err.find(std::string("execv failed: ") + f.reason + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("app error: -148 (wait status "), std::string::npos) << err;
    EXPECT_EQ(waitpid(task.pid, nullptr, WNOHANG), -1) << "the failed child is reaped";
  }
}

TEST(PollApp, FailedWaitpidEndsThePolling) {
  app_task task;
  task.pid = getppid();  // a process that is not this one's child
  int status = 12345;
  bool failed = false;
  EXPECT_TRUE(poll_app(task, &status, &failed));
  EXPECT_TRUE(failed);
}

// A child that writes "ready" once it runs as body says, and that the test reaps when the test ends.
struct child {
  temp_dir dir;
  app_task task;
  explicit child(const std::string &body) {
    testing::internal::CaptureStderr();
    launch_app(task, script(dir, "app", "cd \"$(dirname \"$0\")\"\n" + body));
    testing::internal::GetCapturedStderr();
  }
  ~child() {
    if (task.pid <= 0) return;  // kill(-1) would reach every process of the user
    kill(task.pid, SIGKILL);
    waitpid(task.pid, nullptr, 0);
  }
  bool ready() {
    return eventually([&] { return dir.read("ready") == "ready\n"; });
  }
  // The next stop or continue of the child; 'S' stopped, 'C' continued, '?' none before the deadline.
  char next_change() {
    int status = 0;
    if (!wait_child(task.pid, WUNTRACED | WCONTINUED, &status)) return '?';
    return WIFSTOPPED(status) ? 'S' : WIFCONTINUED(status) ? 'C' : '?';
  }
  // Waits for its end; its wait status, -1 when it did not end.
  int end() {
    int status = 0;
    if (!wait_child(task.pid, 0, &status)) return -1;
    task.pid = -1;
    return status;
  }
};

// Runs until it is killed.
const char sleeper[] = "echo ready >ready\nexec sleep 1000";
// Writes its checkpoint on SIGTERM or SIGHUP, as quorvel does, and ends by that signal. (A trap runs only
// between commands, hence the short sleeps; a kill leaves no long-lived process behind.)
const char stops_cleanly[] =
    "stop() { echo \"$1\" >checkpoint.txt; trap - \"$1\"; kill -\"$1\" $$; }\n"
    "trap 'stop TERM' TERM\ntrap 'stop HUP' HUP\n"
    "echo ready >ready\nwhile :; do sleep 0.05; done";
// Finishes its range when told to stop: it exits by itself.
const char finishes_on_term[] = "trap 'exit 0' TERM\necho ready >ready\nwhile :; do sleep 0.05; done";
// Ignores SIGTERM.
const char ignores_term[] = "trap '' TERM\necho ready >ready\nexec sleep 1000";

BOINC_STATUS flags(int BOINC_STATUS::*flag) {
  BOINC_STATUS s{};
  if (flag != nullptr) s.*flag = 1;
  return s;
}

TEST(PollClientStatus, SuspendStopsResumeContinues) {
  child c(sleeper);
  ASSERT_TRUE(c.ready());
  BOINC_STATUS running{}, suspended = flags(&BOINC_STATUS::suspended);
  int status = 0;
  EXPECT_FALSE(poll_client_status(c.task, running, &status));
  for (int poll = 0; poll < 3; poll++) EXPECT_FALSE(poll_client_status(c.task, suspended, &status));
  EXPECT_EQ(c.next_change(), 'S');
  EXPECT_EQ(process_state(c.task.pid), 'T');
  for (int poll = 0; poll < 3; poll++) EXPECT_FALSE(poll_client_status(c.task, running, &status));
  EXPECT_EQ(c.next_change(), 'C');
  EXPECT_NE(process_state(c.task.pid), 'T');
  // A second suspension works like the first.
  poll_client_status(c.task, suspended, &status);
  EXPECT_EQ(c.next_change(), 'S');
  poll_client_status(c.task, running, &status);
  EXPECT_EQ(c.next_change(), 'C');
}

// A process standing for the wrapper: it catches SIGTERM and SIGHUP, launches the child, reports the child's
// pid, waits until the child is ready and then runs act, whose result is its exit status (it may also exit
// or die on its own, as the wrapper does). Only it can wait for the child, as the wrapper does.
struct wrapper_process {
  temp_dir dir;
  pid_t pid = -1;
  pid_t app = -1;
  wrapper_process(const std::string &body, const std::function<int(app_task &)> &act) {
    std::string program = script(dir, "app", "cd \"$(dirname \"$0\")\"\n" + body);
    int report[2];
    if (pipe(report) != 0) return;
    fflush(nullptr);
    pid = fork();
    if (pid == 0) {
      close(report[0]);
      catch_stop_signals();
      app_task task;
      if (launch_app(task, program) != 0) _exit(101);
      (void)!write(report[1], &task.pid, sizeof task.pid);
      if (!eventually([&] { return dir.read("ready") == "ready\n"; })) _exit(102);
      _exit(act(task));
    }
    close(report[1]);
    if (read(report[0], &app, sizeof app) != sizeof app) app = -1;
    close(report[0]);
  }
  ~wrapper_process() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (app > 0 && process_state(app) != '?') kill(app, SIGKILL);
  }
  // Waits for the wrapper's end; its wait status, -1 when it did not end.
  int end() {
    int status = 0;
    if (!wait_child(pid, 0, &status)) return -1;
    pid = -1;
    return status;
  }
  ::testing::AssertionResult exits_with(int code) {
    int status = end();
    if (WIFEXITED(status) && WEXITSTATUS(status) == code) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wait status " << status;
  }
};

// One poll with these flags; the wrapper's exit status 100 when it went on, 110 + the child's exit code when
// the poll returned the child's end.
std::function<int(app_task &)> poll_once(const BOINC_STATUS &flags) {
  return [flags](app_task &task) {
    int status = 0;
    if (poll_client_status(task, flags, &status)) return WIFEXITED(status) ? 110 + WEXITSTATUS(status) : 103;
    return 100;
  };
}

// A lost heartbeat and an abort kill the child at once, without a chance to write anything.
TEST(PollClientStatus, AbortAndLostHeartbeatKillTheChildAndExitZero) {
  BOINC_STATUS suspended_abort = flags(&BOINC_STATUS::abort_request);
  suspended_abort.suspended = 1;
  for (const BOINC_STATUS &r :
       {flags(&BOINC_STATUS::no_heartbeat), flags(&BOINC_STATUS::abort_request), suspended_abort}) {
    wrapper_process w(stops_cleanly, poll_once(r));
    EXPECT_TRUE(w.exits_with(0));
    EXPECT_TRUE(wait_gone(w.app));
    EXPECT_FALSE(w.dir.exists("checkpoint.txt"));
  }
}

// A quit asks the child to stop with SIGTERM: it writes its checkpoint and ends, and the wrapper exits 0 for
// the client to start the task again; a child held stopped by a suspension is continued to do so.
TEST(PollClientStatus, QuitStopsTheChildWithSigtermAndExitsZero) {
  for (bool suspended : {false, true}) {
    SCOPED_TRACE(suspended ? "suspended" : "running");
    BOINC_STATUS quit = flags(&BOINC_STATUS::quit_request);
    quit.suspended = suspended;
    wrapper_process w(stops_cleanly, [&](app_task &task) {
      int status = 0;
      if (suspended) {
        poll_client_status(task, flags(&BOINC_STATUS::suspended), &status);
        if (!eventually([&] { return process_state(task.pid) == 'T'; })) return 104;
      }
      return poll_once(quit)(task);
    });
    EXPECT_TRUE(w.exits_with(0));
    EXPECT_TRUE(wait_gone(w.app));
    EXPECT_EQ(w.dir.read("checkpoint.txt"), "TERM\n");
  }
}

TEST(PollClientStatus, QuitKillsAChildThatIgnoresSigtermAfterTheGrace) {
  wrapper_process w(ignores_term, poll_once(flags(&BOINC_STATUS::quit_request)));
  EXPECT_TRUE(w.exits_with(0));
  EXPECT_TRUE(wait_gone(w.app));
}

// A child that exits by itself while it is being stopped has ended on its own (it had finished its range, or
// failed): the poll returns its end, to be classified like any other, instead of leaving the task to run again.
TEST(PollClientStatus, QuitReturnsTheEndOfAChildThatExitsByItself) {
  wrapper_process w(finishes_on_term, poll_once(flags(&BOINC_STATUS::quit_request)));
  EXPECT_TRUE(w.exits_with(110)) << "the child's exit status 0 returned";
}

// Until a signal ends it, the wrapper passes SIGTERM and SIGHUP on, as its poll loop does.
int pass_on_signals(app_task &task) {
  for (;;) {
    pass_on_stop_signal(task);
    usleep(10000);
  }
}

// However the wrapper ends, the child ends with it: killed, the wrapper takes the child with it at once; sent
// SIGTERM or SIGHUP, it passes the signal on, so that the child writes its checkpoint, and then ends by the
// same signal.
TEST(Orphans, TheChildNeverOutlivesItsWrapper) {
  for (int sig : {SIGKILL, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    wrapper_process w(stops_cleanly, pass_on_signals);
    ASSERT_GT(w.app, 0);
    ASSERT_TRUE(eventually([&] { return w.dir.exists("ready"); }));
    kill(w.pid, sig);
    int end = w.end();
    EXPECT_TRUE(WIFSIGNALED(end) && WTERMSIG(end) == sig) << end;
    EXPECT_TRUE(wait_gone(w.app)) << "the child outlived its wrapper";
    const char *stop = sig == SIGTERM ? "TERM\n" : sig == SIGHUP ? "HUP\n" : "";
    EXPECT_EQ(w.dir.read("checkpoint.txt"), stop);
  }
}

}  // namespace
