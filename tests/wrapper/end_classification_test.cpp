// The end of the child classified into the task's status, from the wait statuses of real processes: a shell
// that leaves quorvel's files behind and ends as asked, and quorvel itself on its fatal-error path. Every
// failure's status keeps non-zero low 8 bits, the only part that the client records.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "common/run_program.h"
#include "wrapper/end_classification.h"

namespace {

// The raw wait status of `sh -c command` run in dir.
int wait_status_of(const std::string &command, const std::string &dir) {
  pid_t pid = fork();
  if (pid == 0) {
    // A shell cannot kill itself with a signal that it was started with ignored.
    for (int sig : {SIGHUP, SIGINT, SIGTERM}) signal(sig, SIG_DFL);
    if (chdir(dir.c_str()) == 0) execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

const char checkpoint[] = "printf 'pmin=5000,factor_count=1,cpu_secs=1.000,frac_done=0.500000,elapsed_secs=1.000\\n' "
                          ">checkpoint.txt; ";
const char factors[] = "printf '1117 | 3*2^12-1\\n1439 | 3*2^52-1\\n' >factors.txt; ";

struct end_case {
  const char *name;
  std::string command;
  int status;          // the status to finish with
  const char *result;  // the result file's content; nullptr: not written
};

std::ostream &operator<<(std::ostream &os, const end_case &c) { return os << c.name; }

// The slot's files in dir, with the result file where the client wants it.
task_paths paths_in(const temp_dir &dir) {
  task_paths paths;
  paths.checkpoint = dir.file("checkpoint.txt");
  paths.factors = dir.file("factors.txt");
  paths.converted = dir.file("factors.txt.dos");
  paths.result = dir.file("zth_quorvel.out");
  return paths;
}

// end_status of the command's wait status, with its message and the result file checked.
void expect_end(const end_case &c) {
  temp_dir dir;
  int wait_status = wait_status_of(c.command, dir.path());
  testing::internal::CaptureStderr();
  int status = end_status(wait_status, paths_in(dir));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, c.status) << "wait status " << wait_status;
  // The client keeps only the low 8 bits: a failure must not look like success there.
  EXPECT_EQ(status & 0xff, c.status & 0xff);
  if (c.result == nullptr) {
    EXPECT_NE(status & 0xff, 0) << status;
    EXPECT_EQ(err, "app error: " + std::to_string(c.status) + " (wait status " + std::to_string(wait_status) + ")\n");
    EXPECT_FALSE(dir.exists("zth_quorvel.out"));
  } else {
    EXPECT_EQ(dir.read("zth_quorvel.out"), c.result);
    EXPECT_EQ(err.find("app error"), std::string::npos) << err;
  }
}

class EndStatus : public testing::TestWithParam<end_case> {};

TEST_P(EndStatus, StatusMessageAndResult) { expect_end(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Ends, EndStatus,
    testing::Values(
        end_case{"exit_0_with_factors", std::string(factors) + "exit 0", 0, "1117 | 3*2^12-1\r\n1439 | 3*2^52-1\r\n"},
        end_case{"exit_0_without_factors", "exit 0", 0, "no factors"},
        // An exit code is the status itself: 256 times it would reach the client as 0.
        end_case{"exit_1", std::string(factors) + "exit 1", 1, nullptr},
        end_case{"exit_3", std::string(factors) + "exit 3", 3, nullptr},
        end_case{"exit_255", "exit 255", 255, nullptr},
        end_case{"exit_1_with_checkpoint", std::string(checkpoint) + "exit 1", 1, nullptr},
        // A stop by quorvel's own handlers leaves the checkpoint: the range is unfinished.
        end_case{"sigterm_with_checkpoint", std::string(checkpoint) + factors + "kill -TERM $$", 1000, nullptr},
        end_case{"sighup_with_checkpoint", std::string(checkpoint) + "kill -HUP $$", 1000, nullptr},
        end_case{"sigint_with_checkpoint", std::string(checkpoint) + "kill -INT $$", 1000, nullptr},
        end_case{"exit_0_with_checkpoint", std::string(checkpoint) + factors + "exit 0", 1000, nullptr},
        // Killed before its handlers were installed: a partial factors file and no checkpoint is no result.
        end_case{"sigterm_without_checkpoint", std::string(factors) + "kill -TERM $$", 128 + SIGTERM, nullptr},
        end_case{"sigint_without_checkpoint", "kill -INT $$", 128 + SIGINT, nullptr}),
    [](const testing::TestParamInfo<end_case> &info) { return std::string(info.param.name); });

// Every signal that means a crash or an outright kill, named here on its own: one dropped from the wrapper's
// list would let a crash that left a checkpoint pass for a clean stop (1000, a task to run again).
struct crash_case {
  const char *name;
  int sig;
};

class CrashWithCheckpoint : public testing::TestWithParam<crash_case> {};

TEST_P(CrashWithCheckpoint, IsAnAppErrorOf128PlusTheSignal) {
  const crash_case &c = GetParam();
  // No core file: the shell would leave one in the directory.
  expect_end({c.name, "ulimit -c 0; " + std::string(checkpoint) + factors + "kill -" + std::to_string(c.sig) + " $$",
              128 + c.sig, nullptr});
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashWithCheckpoint,
                         testing::Values(crash_case{"SIGILL", SIGILL}, crash_case{"SIGABRT", SIGABRT},
                                         crash_case{"SIGBUS", SIGBUS}, crash_case{"SIGFPE", SIGFPE},
                                         crash_case{"SIGKILL", SIGKILL}, crash_case{"SIGSEGV", SIGSEGV},
                                         crash_case{"SIGSTKFLT", SIGSTKFLT}, crash_case{"SIGXCPU", SIGXCPU},
                                         crash_case{"SIGSYS", SIGSYS}),
                         [](const testing::TestParamInfo<crash_case> &info) { return std::string(info.param.name); });

TEST(EndStatusOfQuorvel, FatalErrorIsItsExitCode1) {
  temp_dir dir;
  std::string command = std::string(QV_EMULATOR) + " '" + QV_QUORVEL_BIN + "' -i missing.txt -p 1000 -P 2000 >/dev/null";
  int wait_status = wait_status_of(command, dir.path());
  ASSERT_TRUE(WIFEXITED(wait_status));
  testing::internal::CaptureStderr();
  EXPECT_EQ(end_status(wait_status, paths_in(dir)), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "app error: 1 (wait status 256)\n");
  EXPECT_FALSE(dir.exists("zth_quorvel.out"));
}

}  // namespace
