// The end of the child classified into the task's status, from the wait statuses of real processes: a shell
// that leaves quorvel's files behind and ends as asked, and quorvel itself on its fatal-error path.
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
  int status;              // -2: the raw wait status itself
  const char *result;      // the result file's content; nullptr: not written
  bool signalled;          // the command must end by a signal
};
constexpr int raw = -2;

std::ostream &operator<<(std::ostream &os, const end_case &c) { return os << c.name; }

class EndStatus : public testing::TestWithParam<end_case> {};

TEST_P(EndStatus, StatusMessageAndResult) {
  const end_case &c = GetParam();
  temp_dir dir;
  int wait_status = wait_status_of(c.command, dir.path());
  ASSERT_EQ(WIFSIGNALED(wait_status), c.signalled) << wait_status;
  task_paths paths;
  paths.checkpoint = dir.file("checkpoint.txt");
  paths.factors = dir.file("factors.txt");
  paths.converted = dir.file("factors.txt.dos");
  paths.result = dir.file("zth_quorvel.out");
  testing::internal::CaptureStderr();
  int status = end_status(wait_status, paths);
  std::string err = testing::internal::GetCapturedStderr();
  int expected = c.status == raw ? wait_status : c.status;
  EXPECT_EQ(status, expected);
  if (c.result == nullptr) {
    EXPECT_EQ(err, "app error: " + std::to_string(expected) + "\n");
    EXPECT_FALSE(dir.exists("zth_quorvel.out"));
  } else {
    EXPECT_EQ(dir.read("zth_quorvel.out"), c.result);
    EXPECT_EQ(err.find("app error"), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndStatus,
    testing::Values(
        end_case{"exit_0_with_factors", std::string(factors) + "exit 0", 0, "1117 | 3*2^12-1\r\n1439 | 3*2^52-1\r\n",
                 false},
        end_case{"exit_0_without_factors", "exit 0", 0, "no factors", false},
        end_case{"exit_3", std::string(factors) + "exit 3", 768, nullptr, false},
        // A crash counts as the crash even when a checkpoint is left.
        end_case{"sigsegv", std::string(checkpoint) + factors + "kill -SEGV $$", raw, nullptr, true},
        end_case{"sigkill", std::string(factors) + "kill -KILL $$", raw, nullptr, true},
        end_case{"sigabrt", "kill -ABRT $$", raw, nullptr, true},
        // A stop by quorvel's own handlers leaves the checkpoint: the range is unfinished.
        end_case{"sigterm_with_checkpoint", std::string(checkpoint) + factors + "kill -TERM $$", 1000, nullptr, true},
        end_case{"sighup_with_checkpoint", std::string(checkpoint) + "kill -HUP $$", 1000, nullptr, true},
        end_case{"exit_0_with_checkpoint", std::string(checkpoint) + factors + "exit 0", 1000, nullptr, false},
        // Killed before its handlers were installed: a partial factors file and no checkpoint is no result.
        end_case{"sigterm_without_checkpoint", std::string(factors) + "kill -TERM $$", raw, nullptr, true},
        end_case{"sigint_without_checkpoint", "kill -INT $$", raw, nullptr, true}),
    [](const testing::TestParamInfo<end_case> &info) { return std::string(info.param.name); });

TEST(EndStatusOfQuorvel, FatalErrorIs256) {
  temp_dir dir;
  std::string command = std::string(QV_EMULATOR) + " '" + QV_QUORVEL_BIN + "' -i missing.txt -p 1000 -P 2000 >/dev/null";
  int wait_status = wait_status_of(command, dir.path());
  ASSERT_TRUE(WIFEXITED(wait_status));
  task_paths paths;
  paths.checkpoint = dir.file("checkpoint.txt");
  paths.factors = dir.file("factors.txt");
  paths.result = dir.file("zth_quorvel.out");
  testing::internal::CaptureStderr();
  EXPECT_EQ(end_status(wait_status, paths), 256);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "app error: 256\n");
  EXPECT_FALSE(dir.exists("zth_quorvel.out"));
}

}  // namespace
