// The wrapper as a whole, without a client (the BOINC API then runs standalone): a scratch slot directory
// holds the task's files under their logical names and the real quorvel as the shipped executable; the
// wrapper stages them, runs quorvel and leaves exactly quorvel's factors, with CR LF, as the result file.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/run_program.h"
#include "e2e/sieve_reference.h"

namespace {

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

// A slot directory with the task's term file, command-line file and quorvel.
struct slot {
  temp_dir dir;
  slot(const std::string &terms, const std::string &command_line) {
    dir.write("in", terms);
    dir.write("cmd", command_line);
    dir.write(shipped_name, file_bytes(QV_QUORVEL_BIN));
    chmod(dir.file(shipped_name).c_str(), 0755);
  }
  static std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string output;  // the wrapper's standard output, which quorvel's screen lines share
  // Runs the wrapper in the slot; returns the status it finished with, as boinc_finish recorded it.
  int run_wrapper() {
    program_result r = run_program(QV_WRAPPER_BIN, {}, dir.path());
    output = r.output;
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

// quorvel stopped by SIGTERM writes its checkpoint and ends by the signal: the range is unfinished.
TEST(StandaloneTask, QuorvelStoppedWithItsCheckpointIs1000) {
  if (!can_exec_staged_quorvel()) GTEST_SKIP() << "execv of an ARM program needs the host's binfmt handler";
  // Minutes of work, checkpointed every second: the stop comes long before the end.
  slot task("ABCD 3*2^$a-1 [10]\n2\n4\n6\n8\n10\n12\n", "quorvel -i input.txt -p 1000 -P 1000000000000 -S 1\n");
  std::string out = task.dir.file(".wrapper-output");
  int wrapper = start_program(QV_WRAPPER_BIN, {}, task.dir.path(), out);
  while (!task.dir.exists("checkpoint.txt") && !task.dir.exists("boinc_finish_called")) usleep(20000);
  std::vector<int> children = children_of(wrapper);
  EXPECT_EQ(children.size(), 1u);
  for (int child : children) kill(child, SIGTERM);
  program_result r = wait_program(wrapper, out);
  EXPECT_EQ(finish_status(task.dir), 1000) << r.output;
  EXPECT_NE(task.dir.read("stderr.txt").find("app error: 1000\n"), std::string::npos) << task.dir.read("stderr.txt");
  EXPECT_FALSE(task.dir.exists("zth_quorvel.out"));
}

TEST(StandaloneTask, QuorvelsFatalErrorIsAnAppError) {
  if (!can_exec_staged_quorvel()) GTEST_SKIP() << "execv of an ARM program needs the host's binfmt handler";
  slot task("ABCD 3*2^$a-1 [10]\n2\n", "quorvel -i missing.txt -p 1000 -P 2000\n");
  EXPECT_EQ(task.run_wrapper(), 256);
  EXPECT_FALSE(task.dir.exists("zth_quorvel.out"));
  std::string err = task.dir.read("stderr.txt");
  EXPECT_NE(err.find("app error: 256\n"), std::string::npos) << err;
}

TEST(StandaloneTask, MissingExecutableIsAnAppError) {
  temp_dir dir;
  program_result r = run_program(QV_WRAPPER_BIN, {}, dir.path());
  EXPECT_EQ(finish_status(dir), (-148 & 0xff) << 8) << r.output;
  std::string err = dir.read("stderr.txt");
  EXPECT_NE(err.find("execv failed: "), std::string::npos) << err;
  EXPECT_NE(err.find("app error: " + std::to_string((-148 & 0xff) << 8) + "\n"), std::string::npos) << err;
}

}  // namespace
