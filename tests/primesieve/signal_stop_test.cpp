// Stops by signal in a real process (tests/tools/sieve_driver.cpp): how the process ends, the log lines, the
// checkpoint's p, and that resuming from it hands over every prime of the range exactly once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <primesieve.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/run_program.h"

namespace {

const uint64_t range_lo = 1000000000, range_hi = 1002000000;  // about 96000 primes
const std::string driver = QV_TOOLS_DIR "/tool_sieve_driver";
const size_t hold = 2000;  // the driver waits for a signal after every 2000 primes

std::vector<uint64_t> numbers_in(const std::string &text) {
  std::vector<uint64_t> v;
  for (const std::string &line : lines_of(text))
    if (!line.empty()) v.push_back(std::stoull(line));
  return v;
}

std::vector<uint64_t> primes(uint64_t lo, uint64_t hi) {
  std::vector<uint64_t> v;
  primesieve::generate_primes(lo, hi, &v);
  return v;
}

unsigned long long checkpoint_p(const temp_dir &dir) {
  unsigned long long p = 0;
  return sscanf(dir.read("checkpoint.txt").c_str(), "pmin=%llu", &p) == 1 ? p : 0;
}

// Waits until cond holds (true) or about a minute has passed (false).
template <typename F>
bool wait_for(F cond) {
  for (int i = 0; i < 6000; i++) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool running(int pid) {
  int status;
  return waitpid(pid, &status, WNOHANG) == 0;
}

class SignalStop : public testing::Test {
 protected:
  void SetUp() override {
    // The driver inherits these; none may be ignored here.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
  }
  int start(const std::vector<std::string> &ignored = {}) {
    std::vector<std::string> args = {std::to_string(range_lo), std::to_string(range_hi), "primes.txt",
                                     std::to_string(hold)};
    args.insert(args.end(), ignored.begin(), ignored.end());
    return start_program(driver, args, dir.path(), output());
  }
  std::string output() const { return dir.file("driver-output.txt"); }
  size_t handed() const { return numbers_in(dir.read("primes.txt")).size(); }
  // Once primes arrive, the handlers are in place (they are installed before the first prime). With count
  // primes handed over the driver waits for a signal.
  void wait_until_held(size_t count) {
    ASSERT_TRUE(wait_for([&] { return handed() >= count; }));
    ASSERT_EQ(handed(), count);
  }
  // Resumes the stopped range to its end and checks that every prime came exactly once.
  void resume_and_check(unsigned long long stopped_at) {
    program_result r = run_program(driver, {std::to_string(range_lo), std::to_string(range_hi), "primes.txt", "0"},
                                   dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.output;
    EXPECT_NE(r.output.find("Resuming from checkpoint pmin=" + std::to_string(stopped_at) + " in `checkpoint.txt'."),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("stopped: at p=" + std::to_string(range_hi) + " because range is complete."),
              std::string::npos);
    EXPECT_FALSE(dir.exists("checkpoint.txt"));
    std::vector<uint64_t> all = numbers_in(dir.read("primes.txt"));
    EXPECT_EQ(all, primes(range_lo, range_hi));
  }
  temp_dir dir;
};

}  // namespace

TEST_F(SignalStop, StopSignalWritesCheckpointAndEndsByTheSignal) {
  const struct {
    int sig;
    const char *name;
  } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  const std::vector<uint64_t> all = primes(range_lo, range_hi);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    remove(dir.file("primes.txt").c_str());
    remove(dir.file("sieve_driver.log").c_str());
    int pid = start();
    wait_until_held(hold);
    kill(pid, c.sig);
    program_result r = wait_program(pid, output());
    EXPECT_EQ(r.signal, c.sig) << r.output;
    EXPECT_EQ(r.exit_status, -1);

    // Everything below the checkpoint's p was handed over, nothing from it on: the checkpoint is the prime
    // that was about to be handed over.
    unsigned long long at = checkpoint_p(dir);
    ASSERT_EQ(at, all[hold]);
    EXPECT_EQ(numbers_in(dir.read("primes.txt")), std::vector<uint64_t>(all.begin(), all.begin() + hold));

    const std::string stopped =
        "quorvel " QV_QUORVEL_VERSION " stopped: at p=" + std::to_string(at) + " because " + c.name + " was received.";
    for (const std::string &text : {r.output, dir.read("sieve_driver.log")}) {
      EXPECT_NE(text.find(stopped), std::string::npos) << text;
      EXPECT_NE(text.find("Found factors for 0 terms in "), std::string::npos) << text;
    }
    resume_and_check(at);
  }
}

TEST_F(SignalStop, UserSignalWritesCheckpointAndTheRunGoesOn) {
  const std::vector<uint64_t> all = primes(range_lo, range_hi);
  int pid = start();
  wait_until_held(hold);
  kill(pid, SIGUSR1);
  // The checkpoint at the next prime, and the run goes on to its next hold.
  ASSERT_TRUE(wait_for([&] { return handed() == 2 * hold; }));
  EXPECT_EQ(checkpoint_p(dir), all[hold]);
  EXPECT_TRUE(running(pid));
  kill(pid, SIGTERM);
  program_result r = wait_program(pid, output());
  EXPECT_EQ(r.signal, SIGTERM) << r.output;
  EXPECT_EQ(r.output.find("SIGUSR1"), std::string::npos);
  unsigned long long at = checkpoint_p(dir);
  EXPECT_EQ(at, all[2 * hold]);
  resume_and_check(at);
}

TEST_F(SignalStop, SignalIgnoredAtStartStaysIgnored) {
  int pid = start({std::to_string(SIGHUP)});
  wait_until_held(hold);
  // SIGHUP raises no event, so only the SIGUSR1 after it lets the run go on to its next hold.
  kill(pid, SIGHUP);
  kill(pid, SIGUSR1);
  ASSERT_TRUE(wait_for([&] { return handed() == 2 * hold; }));
  EXPECT_TRUE(running(pid));
  kill(pid, SIGTERM);
  program_result r = wait_program(pid, output());
  EXPECT_EQ(r.signal, SIGTERM) << r.output;
  EXPECT_EQ(r.output.find("SIGHUP"), std::string::npos) << r.output;
}
