// The child-process machinery on its own: real forked children running a stand-in kernel that records
// every prime it is handed in a shared append-only file, so that the test can tell which primes were
// sieved, how often, and whether children_min_p() ever claims a prime that was not.
#include "quorvel/children.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "quorvel/options.h"
#include "quorvel/program.h"
#include "support/events.h"
#include "support/program.h"

namespace {

int record_fd = -1;       // the file the children append their primes to (inherited across fork)
uint64_t kill_at = 0;     // the prime on which a child kills itself (0: never)

void record(uint64_t p) {
  if (write(record_fd, &p, sizeof p) != static_cast<ssize_t>(sizeof p)) _exit(3);
}

void recording_kernel(uint64_t p) {
  if (p == kill_at) raise(SIGKILL);
  record(p);
}

void slow_kernel(uint64_t p) {
  usleep(100);
  record(p);
}

// A kernel that holds its first prime until the test writes a byte to the gate pipe.
int gate[2] = {-1, -1};
void gated_kernel(uint64_t p) {
  static bool opened = false;
  char byte;
  if (!opened && read(gate[0], &byte, 1) != 1) _exit(4);
  opened = true;
  record(p);
}

struct run_result {
  int failures;
  uint64_t min_p;
  std::map<uint64_t, int> sieved;  // prime -> times handed to a kernel
};

std::vector<uint64_t> numbers(uint64_t first, size_t count) {
  std::vector<uint64_t> v;
  for (size_t i = 0; i < count; i++) v.push_back(first + 2 * i);
  return v;
}

// The sieve run's calling order: start, every prime through parent_thread, finish.
// settle_before_finish: wait until that many primes are recorded, and a little more, before finishing.
run_result run_children(int children, const std::vector<uint64_t> &primes, child_kernel_fn kernel,
                        size_t settle_before_finish = 0) {
  temp_dir dir;
  std::string path = dir.file("sieved.bin");
  record_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  set_program(quorvel_program);  // its events: a child's end raises EV_SIGCHLD
  num_children = children;
  const uint64_t p_start = 1000, p_end = 1000000;
  start_children(p_start, kernel);
  for (uint64_t p : primes) parent_thread(p);
  if (settle_before_finish > 0) {
    for (int i = 0; i < 2000 && dir.read("sieved.bin").size() < 8 * settle_before_finish; i++) usleep(10000);
    usleep(300000);
  }
  run_result r;
  r.failures = finish_children(p_end);
  r.min_p = children_min_p();
  close(record_fd);
  std::string data = dir.read("sieved.bin");
  for (size_t i = 0; i + 8 <= data.size(); i += 8) {
    uint64_t p;
    memcpy(&p, data.data() + i, 8);
    r.sieved[p]++;
  }
  num_children = 0;
  return r;
}

}  // namespace

TEST(Children, EveryPrimeIsSievedExactlyOnce) {
  const size_t batch = child_batch_primes;
  struct {
    int children;
    size_t primes;
  } cases[] = {
      {1, 0}, {2, 0}, {8, 0},                            // no primes: only stop batches
      {1, 1}, {3, batch - 1}, {2, batch},                // one partial batch, one full batch
      {1, batch + 1}, {4, 15 * batch + 7}, {8, 64 * batch},  // partial last batch, many batches, all children busy
  };
  for (const auto &c : cases) {
    std::vector<uint64_t> primes = numbers(1001, c.primes);
    run_result r = run_children(c.children, primes, recording_kernel);
    std::string name = std::to_string(c.children) + " children, " + std::to_string(c.primes) + " primes";
    EXPECT_EQ(r.failures, 0) << name;
    EXPECT_EQ(r.min_p, 1000000u) << name;
    EXPECT_EQ(r.sieved.size(), primes.size()) << name;
    for (uint64_t p : primes) EXPECT_EQ(r.sieved[p], 1) << name << ", p=" << p;
  }
  EXPECT_FALSE(take_event(EV_SIGCHLD));
}

TEST(Children, InterruptedPipeCallsLoseNoBatch) {
  // A timer signal whose handler does not restart system calls interrupts the parent's blocking reads.
  static volatile sig_atomic_t ticks = 0;
  struct sigaction action = {}, old_action;
  action.sa_handler = [](int) { ticks = ticks + 1; };
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGALRM, &action, &old_action);
  itimerval every_ms = {{0, 1000}, {0, 1000}}, off = {};
  setitimer(ITIMER_REAL, &every_ms, nullptr);
  std::vector<uint64_t> primes = numbers(1001, 6 * child_batch_primes + 100);
  run_result r = run_children(2, primes, slow_kernel);
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old_action, nullptr);
  EXPECT_GT(ticks, 10);
  EXPECT_EQ(r.failures, 0);
  for (uint64_t p : primes) EXPECT_EQ(r.sieved[p], 1) << "p=" << p;
}

namespace {
// Every prime at or below children_min_p() must have been sieved.
void expect_min_p_is_safe(const run_result &r, const std::vector<uint64_t> &primes) {
  for (uint64_t p : primes) {
    if (p > r.min_p) break;
    EXPECT_EQ(r.sieved.count(p), 1u) << "p=" << p << " at or below min p " << r.min_p << " was not sieved";
  }
}
}  // namespace

TEST(Children, AKilledChildFailsTheRangeAndKeepsMinPSafe) {
  const size_t killed = 11 * child_batch_primes / 4;
  std::vector<uint64_t> primes = numbers(1001, 8 * child_batch_primes);
  kill_at = primes[killed];
  run_result r = run_children(3, primes, recording_kernel);
  kill_at = 0;
  take_event(EV_SIGCHLD);
  EXPECT_EQ(r.failures, 1);
  EXPECT_LT(r.min_p, primes[killed]);
  EXPECT_EQ(r.sieved.count(primes[killed]), 0u);
  expect_min_p_is_safe(r, primes);
  // The other children took over the rest.
  EXPECT_EQ(r.sieved.count(primes.back()), 1u);
}

TEST(Children, WhenAllChildrenAreGoneTheRestIsDroppedSafely) {
  // The only child dies in its second batch; the parent goes on feeding thousands of primes, which must
  // neither overrun the batch nor be claimed as sieved.
  const size_t batch = child_batch_primes;
  std::vector<uint64_t> primes = numbers(1001, 80 * batch);
  kill_at = primes[batch + batch / 2];
  run_result r = run_children(1, primes, recording_kernel);
  kill_at = 0;
  take_event(EV_SIGCHLD);
  EXPECT_EQ(r.failures, 1);
  EXPECT_EQ(r.min_p, primes[batch - 1]);
  expect_min_p_is_safe(r, primes);
  EXPECT_LT(r.sieved.size(), 3 * batch);
}

TEST(Children, AChildReapedDuringTheLastBatchCountsAsFailed) {
  // One full batch; the child dies on its last prime and the SIGCHLD handler reaps it before
  // finish_children runs, so no wait status is left to show the failure.
  const size_t batch = child_batch_primes;
  std::vector<uint64_t> primes = numbers(1001, batch);
  kill_at = primes[batch - 1];
  testing::internal::CaptureStdout();
  run_result r = run_children(1, primes, recording_kernel, batch - 1);
  std::string out = testing::internal::GetCapturedStdout();
  kill_at = 0;
  EXPECT_TRUE(take_event(EV_SIGCHLD));
  EXPECT_EQ(r.failures, 1);
  EXPECT_EQ(r.min_p, 1000u);
  EXPECT_EQ(r.sieved.size(), batch - 1);
  EXPECT_NE(out.find("WARNING: Child thread 0 failed to finish, status=9, last p=1000"), std::string::npos) << out;
}

TEST(Children, AChildAsksForItsNextBatchBeforeSievingOne) {
  // The only child is held on its first prime; the parent must still be able to hand out a second batch
  // (queued for that child), which it could not if the child asked only after finishing the first. Should
  // that regress, the alarm ends the test instead of a hang.
  ASSERT_EQ(pipe(gate), 0);
  temp_dir dir;
  record_fd = open(dir.file("sieved.bin").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  num_children = 1;
  start_children(1000, gated_kernel);
  const size_t batch = child_batch_primes;
  std::vector<uint64_t> primes = numbers(1001, 3 * batch + 5);
  alarm(120);
  for (size_t i = 0; i < 2 * batch; i++) parent_thread(primes[i]);
  alarm(0);
  ASSERT_EQ(write(gate[1], "x", 1), 1);
  for (size_t i = 2 * batch; i < primes.size(); i++) parent_thread(primes[i]);
  EXPECT_EQ(finish_children(1000000), 0);
  num_children = 0;
  close(record_fd);
  close(gate[0]);
  close(gate[1]);
  EXPECT_EQ(dir.read("sieved.bin").size(), 8 * primes.size());
}
