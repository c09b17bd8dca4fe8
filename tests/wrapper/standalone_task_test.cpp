// The wrapper as a whole, without a client (the BOINC API then runs standalone): a scratch slot directory
// holds the task's files under their logical names and the real quorvel as the shipped executable; the
// wrapper stages them, runs quorvel and leaves exactly quorvel's factors, with CR LF, as the result file. Every
// failure ends with an exit status whose low 8 bits are not 0; a refused command line never starts quorvel;
// and quorvel never outlives its wrapper.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/run_program.h"
#include "common/sieve_reference.h"
#include "wrapper/child_waits.h"
#include "wrapper/command_line.h"

namespace {

using namespace child_waits;

const char shipped_name[] = "halvekor_quorvel_1.05_arm-android-linux-gnu.orig";

// The emulated build cannot run its staged ARM quorvel: the host kernel has no handler for ARM executables.
bool can_exec_staged_quorvel() { return QV_EMULATOR[0] == '\0'; }

// The client's init data as the API reads it; with it the API looks for the client, finds none and runs
// standalone, but takes the checkpoint period.
std::string init_data(const char *checkpoint_period) {
  return std::string("<app_init_data>\n<checkpoint_period>") + checkpoint_period + "</checkpoint_period>\n</app_init_data>\n";
}

// The status the wrapper passed to boinc_finish, which the API records in the slot; INT_MIN without one.
int finish_status(const temp_dir &dir) {
  std::string recorded = dir.read("boinc_finish_called");
  if (recorded.empty()) {
    ADD_FAILURE() << "boinc_finish was not called";
    return INT_MIN;
  }
  return std::stoi(recorded);
}

// A slot directory with the task's term file, command-line file and quorvel (or a script standing for it).
struct slot {
  temp_dir dir;
  slot(const std::string &terms, const std::string &command_line, const std::string &script = "") {
    dir.write("in", terms);
    dir.write("cmd", command_line);
    dir.write(shipped_name, script.empty() ? file_bytes(QV_QUORVEL_BIN) : "#!/bin/sh\n" + script + "\n");
    chmod(dir.file(shipped_name).c_str(), 0755);
  }
  static std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string output;  // the wrapper's standard output, which quorvel's screen lines share
  int exit_status = -1; // the wrapper's own exit status, all that the client gets of the status
  // Runs the wrapper in the slot; returns the status it finished with, as boinc_finish recorded it.
  int run_wrapper() {
    program_result r = run_program(QV_WRAPPER_BIN, {}, dir.path());
    output = r.output;
    exit_status = r.exit_status;
    EXPECT_EQ(r.signal, 0) << r.output;
    return finish_status(dir);
  }
};

TEST(StandaloneTask, ResultHoldsQuorvelsFactorsWithCrLf) {
  if (!can_exec_staged_quorvel()) GTEST_SKIP() << "execv of an ARM program needs the host's binfmt handler";
  ref::lcg rng(11);
  ref::sieve_file sieve{2, false, {}};
  for (int i = 0; i < 12; i++) {
    ref::sequence s{2 * rng.between(1, 5000) + 1, i % 2 == 0 ? +1 : -1, {}};
    for (uint32_t n = 100; n < 3000; n += rng.between(1, 40)) s.n.push_back(n);
    sieve.seqs.push_back(s);
  }
  const uint64_t p0 = 20000, p1 = 300000;  // quorvel takes p above every k
  slot task(sieve.abcd(), "quorvel -i input.txt -p " + std::to_string(p0) + " -P " + std::to_string(p1) + "\n");
  // A period below a second is taken as 60 s: as a divisor its whole seconds would be 0.
  task.dir.write("init_data.xml", init_data("0.5"));
  EXPECT_EQ(task.run_wrapper(), 0) << task.output;

  // Staged under the names quorvel expects, the executable still executable.
  EXPECT_EQ(task.dir.read("input.txt"), sieve.abcd());
  EXPECT_EQ(task.dir.read("quorvel-command-line.txt"), task.dir.read("cmd"));
  struct stat st;
  ASSERT_EQ(stat(task.dir.file("halvekor_quorvel_1.05_arm-android-linux-gnu").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_FALSE(task.dir.exists("checkpoint.txt"));

  // Every line ends in CR LF, and the lines are the smallest factor of every term that has one in the range.
  std::string result = task.dir.read("zth_quorvel.out");
  ref::expectation expected = ref::brute_force(sieve, p0, p1, false);
  ASSERT_FALSE(expected.first.empty());
  std::multiset<std::string> got;
  for (size_t at = 0; at < result.size();) {
    size_t end = result.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "line without CR LF at byte " << at;
    std::string line = result.substr(at, end - at);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    got.insert(line);
    at = end + 2;
  }
  EXPECT_EQ(got, expected.first);

  std::string err = task.dir.read("stderr.txt");
  EXPECT_EQ(err.rfind("BOINC Zentharo quorvel " QV_WRAPPER_VERSION " wrapper\nUsing Torvennis' quorvel " QV_QUORVEL_VERSION " (ARM 32bit)\n\n", 0), 0u)
      << err;
  EXPECT_NE(err.find("wrapper: running halvekor_quorvel_1.05_arm-android-linux-gnu\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Factors file found\n"), std::string::npos) << err;
}

// With a period of one second the checkpoint is read at every poll: the fractions quorvel writes show up,
// rising, and the range still ends complete.
TEST(StandaloneTask, ProgressFromTheCheckpoint) {
  if (!can_exec_staged_quorvel()) GTEST_SKIP() << "execv of an ARM program needs the host's binfmt handler";
  // A few seconds of sieving at least, checkpointed every second.
  slot task("ABCD 3*2^$a-1 [10]\n2\n4\n6\n8\n10\n12\n", "quorvel -i input.txt -p 1000 -P 400000000 -S 1\n");
  task.dir.write("init_data.xml", init_data("1"));
  EXPECT_EQ(task.run_wrapper(), 0) << task.output;
  std::vector<double> fractions;
  for (const std::string &line : lines_of(task.dir.read("stderr.txt")))
    if (line.rfind("Progress: ", 0) == 0) fractions.push_back(std::stod(line.substr(10)));
  ASSERT_GE(fractions.size(), 2u) << task.dir.read("stderr.txt");
  for (size_t i = 0; i < fractions.size(); i++) {
    EXPECT_GT(fractions[i], 0.0);
    EXPECT_LT(fractions[i], 1.0);
    if (i > 0) {
      EXPECT_GE(fractions[i], fractions[i - 1]);
    }
  }
  EXPECT_FALSE(task.dir.exists("checkpoint.txt"));
}

// The children of a process, from its main thread's list in /proc (the wrapper forks from its main thread).
std::vector<int> children_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<int> pids;
  for (int child; in >> child;) pids.push_back(child);
  return pids;
}

// A long range, checkpointed every second: a stop comes long before its end.
const char long_terms[] = "ABCD 3*2^$a-1 [10]\n2\n4\n6\n8\n10\n12\n";
const char long_range[] = "quorvel -i input.txt -p 1000 -P 1000000000000 -S 1\n";

// The wrapper started in the slot with quorvel at work: its pid, and quorvel's once its first checkpoint is
// written (-1 when that did not happen).
struct running_task {
  slot task{long_terms, long_range};
  std::string out = task.dir.file(".wrapper-output");
  int wrapper = start_program(QV_WRAPPER_BIN, {}, task.dir.path(), out);
  int quorvel = -1;
  running_task() {
    if (!eventually([&] { return task.dir.exists("checkpoint.txt") || task.dir.exists("boinc_finish_called"); }))
      return;
    std::vector<int> children = children_of(wrapper);
    if (children.size() == 1) quorvel = children[0];
  }
  ~running_task() {
    if (quorvel > 0 && process_state(quorvel) != '?') kill(quorvel, SIGKILL);
  }
  // The pmin of the checkpoint (written whole by quorvel), 0 without one.
  unsigned long long checkpoint_pmin() const {
    unsigned long long pmin = 0;
    return sscanf(task.dir.read("checkpoint.txt").c_str(), "pmin=%llu,", &pmin) == 1 ? pmin : 0;
  }
};

// quorvel stopped by SIGTERM writes its checkpoint and ends by the signal: the range is unfinished.
TEST(StandaloneTask, QuorvelStoppedWithItsCheckpointIs1000) {
  if (!can_exec_staged_quorvel()) GTEST_SKIP() << "execv of an ARM program needs the host's binfmt handler";
  running_task t;
  ASSERT_GT(t.quorvel, 0) << t.task.dir.read("stderr.txt");
  kill(t.quorvel, SIGTERM);
  program_result r = wait_program(t.wrapper, t.out);
  EXPECT_EQ(finish_status(t.task.dir), 1000) << r.output;
  EXPECT_EQ(r.exit_status, 1000 & 0xff);
  std::string err = t.task.dir.read("stderr.txt");
  EXPECT_NE(err.find("app error: 1000 (wait status " + std::to_string(SIGTERM) + ")\n"), std::string::npos) << err;
  EXPECT_FALSE(t.task.dir.exists("zth_quorvel.out"));
}

// However the wrapper ends, quorvel ends with it: killed, it takes quorvel with it; sent SIGTERM or SIGHUP, it
// passes the signal on, so that quorvel writes its checkpoint, and then ends by the same signal itself.
TEST(StandaloneTask, QuorvelNeverOutlivesItsWrapper) {
  if (!can_exec_staged_quorvel()) GTEST_SKIP() << "execv of an ARM program needs the host's binfmt handler";
  for (int sig : {SIGKILL, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    running_task t;
    ASSERT_GT(t.quorvel, 0) << t.task.dir.read("stderr.txt");
    unsigned long long before = t.checkpoint_pmin();
    kill(t.wrapper, sig);
    program_result r = wait_program(t.wrapper, t.out);
    EXPECT_EQ(r.signal, sig) << r.output;
    EXPECT_TRUE(wait_gone(t.quorvel)) << "quorvel outlived its wrapper";
    EXPECT_FALSE(t.task.dir.exists("boinc_finish_called"));
    if (sig != SIGKILL) {
      std::string log = t.task.dir.read("quorvel.log");
      EXPECT_NE(log.find(std::string("because ") + (sig == SIGTERM ? "SIGTERM" : "SIGHUP") + " was received"),
                std::string::npos)
          << log;
      EXPECT_GT(t.checkpoint_pmin(), before) << "the checkpoint of the stop";
    }
  }
}

// How each end of the child reaches the client: the wrapper's exit status, whose low 8 bits are all that the
// client records, is never 0 for a failure. A script stands for quorvel.
struct status_case {
  const char *name;
  const char *command_line;
  const char *script;  // nullptr: no executable is shipped
  int status;          // boinc_finish's
};

class StatusSeenByTheClient : public testing::TestWithParam<status_case> {};

TEST_P(StatusSeenByTheClient, LowEightBitsNotZeroForAFailure) {
  const status_case &c = GetParam();
  slot task("ABCD 3*2^$a-1 [10]\n2\n", c.command_line, c.script != nullptr ? c.script : "exit 0");
  if (c.script == nullptr) std::remove(task.dir.file(shipped_name).c_str());
  EXPECT_EQ(task.run_wrapper(), c.status) << task.dir.read("stderr.txt");
  EXPECT_EQ(task.exit_status, c.status & 0xff);
  EXPECT_EQ(task.exit_status == 0, c.status == 0);
  std::string err = task.dir.read("stderr.txt");
  EXPECT_EQ(err.find("app error: " + std::to_string(c.status) + " (") != std::string::npos, c.status != 0) << err;
  EXPECT_EQ(task.dir.exists("zth_quorvel.out"), c.status == 0);
}

const char range[] = "quorvel -i input.txt -p 1000 -P 2000\n";

INSTANTIATE_TEST_SUITE_P(
    Ends, StatusSeenByTheClient,
    testing::Values(status_case{"done", range, "exit 0", 0},
                    // quorvel's fatal error: as the wait status (256) the client would record 0.
                    status_case{"fatal_error", range, "exit 1", 1},
                    status_case{"exit_3", range, "exit 3", 3},
                    status_case{"sigsegv", range, "ulimit -c 0; kill -SEGV $$", 128 + SIGSEGV},
                    status_case{"sigkill_with_checkpoint", range, "echo pmin=1500 >checkpoint.txt; kill -KILL $$",
                                128 + SIGKILL},
                    status_case{"sigterm_with_checkpoint", range,
                                "echo pmin=1500,frac_done=0.5 >checkpoint.txt; kill -TERM $$", 1000},
                    status_case{"execv_failed", range, nullptr, -148},
                    status_case{"refused", "quorvel -i input.txt -p 1000 -P 2000 -u 7\n", "exit 0", 1001}),
    [](const testing::TestParamInfo<status_case> &info) { return std::string(info.param.name); });

TEST(StandaloneTask, QuorvelsFatalErrorIsAnAppError) {
  if (!can_exec_staged_quorvel()) GTEST_SKIP() << "execv of an ARM program needs the host's binfmt handler";
  slot task("ABCD 3*2^$a-1 [10]\n2\n", "quorvel -i missing.txt -p 1000 -P 2000\n");
  EXPECT_EQ(task.run_wrapper(), 1);
  EXPECT_EQ(task.exit_status, 1);
  EXPECT_FALSE(task.dir.exists("zth_quorvel.out"));
  std::string err = task.dir.read("stderr.txt");
  EXPECT_NE(err.find("app error: 1 (wait status 256)\n"), std::string::npos) << err;
}

TEST(StandaloneTask, MissingExecutableIsErrExec) {
  temp_dir dir;
  dir.write("cmd", range);
  program_result r = run_program(QV_WRAPPER_BIN, {}, dir.path());
  EXPECT_EQ(finish_status(dir), -148) << r.output;
  EXPECT_EQ(r.exit_status, -148 & 0xff);
  std::string err = dir.read("stderr.txt");
  EXPECT_NE(err.find("execv failed: No such file or directory\n"), std::string::npos) << err;
  EXPECT_NE(err.find("app error: -148 (wait status "), std::string::npos) << err;
}

// A command line that would put the factors elsewhere or sieve no explicit range is refused before quorvel
// starts, with the reason on standard error: else the task would end as a success with "no factors".
TEST(StandaloneTask, RefusedCommandLineNeverStartsQuorvel) {
  const char *lines[] = {"quorvel -i input.txt -p 1000 -P 2000 -f other.txt\n", "quorvel -i input.txt -u 7 -p 1000 -P 2000\n",
                         "quorvel -i input.txt\n", "quorvel -i input.txt -j -p 1000 -P 2000\n"};
  for (const char *line : lines) {
    SCOPED_TRACE(line);
    slot task("ABCD 3*2^$a-1 [10]\n2\n", line, "echo ran >ran.txt");
    EXPECT_EQ(task.run_wrapper(), 1001);
    EXPECT_EQ(task.exit_status, 1001 & 0xff);
    std::string err = task.dir.read("stderr.txt");
    EXPECT_NE(err.find("refused `quorvel-command-line.txt': " + command_line_refusal(task.dir.file("cmd")) + "\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("app error: 1001 (command line refused)\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("wrapper: running"), std::string::npos) << err;
    EXPECT_FALSE(task.dir.exists("ran.txt"));
    EXPECT_FALSE(task.dir.exists("zth_quorvel.out"));
  }
}

}  // namespace
