// Child processes (-t) in the real program: with any number of children every prime of the range that divides
// a term reaches the factors or the duplicates file, every line is true (checked by direct modular arithmetic
// here), ranges with no primes or a partial last batch finish cleanly, and a child killed mid-run stops the
// parent at a checkpoint from which a new start completes the range, each factor written once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/modular_reference.h"
#include "common/run_program.h"
#include "e2e/fifo_gate.h"
#include "e2e/screen_lines.h"
#include "common/small_sieve.h"
#include "quorvel/children.h"

namespace {

// Twelve sequences k*2^n+/-1 with ten exponents each.
std::vector<term> test_sieve() {
  return sieve_terms({777, 5, 27, 10, 200, 1500, [](uint32_t k) { return k % 3 == 0; }});
}

// "p | term" for every prime p of [lo, hi] and every term it divides, by trying every prime on every term.
std::set<std::string> every_factor(const std::vector<term> &terms, uint64_t lo, uint64_t hi) {
  std::set<std::string> found;
  for (uint64_t p = lo; p <= hi; p++) {
    if (!is_prime_u64(p)) continue;
    for (const term &t : terms)
      if (divides(p, t)) found.insert(factor_line(p, t));
  }
  return found;
}

// The term of each factor line, after checking that its prime is in [lo, hi], prime, and divides it.
std::multiset<std::string> checked_terms(const std::string &factors, uint64_t lo, uint64_t hi) {
  std::multiset<std::string> names;
  for (const std::string &line : lines_of(factors)) {
    unsigned long long p;
    unsigned k, n;
    int c;
    if (sscanf(line.c_str(), "%llu | %u*2^%u%d", &p, &k, &n, &c) != 4) {
      ADD_FAILURE() << "not a factor line: " << line;
      continue;
    }
    term t{k, c, n};
    EXPECT_TRUE(p >= lo && p <= hi && is_prime_u64(p) && divides(p, t)) << "not a true factor: " << line;
    names.insert(t.name());
  }
  return names;
}

// A term k*2^n+c that p divides, with k below 1000 (so that a range from 1000 up may take it) and n below
// 2000 (a wide n range slows every run down); each k once (a sequence of its own), none of the twelve base
// sequences'.
term plant_small_k(uint64_t p, std::set<uint32_t> &used) {
  for (uint32_t k = 29; k < 1000; k += 2) {
    const uint64_t inverse = ref_powmod(k, p - 2, p);
    uint64_t x = 1;
    for (uint32_t n = 1; n < 2000; n++) {
      x = ref_mulmod(x, 2, p);
      for (int c : {+1, -1}) {
        // p | k*2^n+c: 2^n = -c/k
        if (x == (c > 0 ? p - inverse : inverse) && used.insert(k).second) return {k, c, n};
      }
    }
  }
  ADD_FAILURE() << "no term k*2^n+/-1 with small k and n for p=" << p;
  return {1, +1, 1};
}

}  // namespace

// With a duplicates file every hit of every child reaches the parent: the factors and the duplicates of the
// file's terms together are every (prime, term) pair of the range, whichever child found which.
TEST(ChildProcesses, AnyNumberOfChildrenFindEveryFactor) {
  const uint64_t lo = 1000, hi = slow_build() ? 30011 : 120011;
  std::vector<uint64_t> range_primes;
  for (uint64_t p = lo; p <= hi; p++)
    if (is_prime_u64(p)) range_primes.push_back(p);
  // Twelve sequences with every exponent of [200, 300], and a term planted for the first and the last prime
  // of every batch, so that a child skipping the ends of its batches shows.
  const size_t batch = child_batch_primes;
  std::vector<term> terms;
  for (uint32_t k = 5; k <= 27; k += 2)
    for (uint32_t n = 200; n <= 300; n++) terms.push_back({k, k % 3 == 0 ? -1 : +1, n});
  std::set<uint32_t> used;
  for (size_t i = 0; i < range_primes.size(); i++)
    if (i % batch == 0 || i % batch == batch - 1) terms.push_back(plant_small_k(range_primes[i], used));
  const std::set<std::string> expected = every_factor(terms, lo, hi);
  std::set<uint64_t> factor_primes;
  for (const std::string &line : expected) factor_primes.insert(std::stoull(line));
  for (size_t at : {size_t{0}, batch - 1}) {
    size_t hits = 0;
    for (size_t i = at; i < range_primes.size(); i += batch) hits += factor_primes.count(range_primes[i]);
    ASSERT_GT(hits, 2u) << "position " << at << " of a batch";
  }
  ASSERT_NE(range_primes.size() % batch, 0u) << "the last batch should be a partial one";
  std::set<std::string> names;
  for (const term &t : terms) names.insert(t.name());
  std::set<std::string> expected_terms;
  for (const std::string &line : expected) expected_terms.insert(line.substr(line.find(" | ") + 3));
  ASSERT_GT(expected_terms.size(), 20u);
  ASSERT_GT(expected.size(), expected_terms.size() + 10) << "some terms need further factors";
  for (int t = 0; t <= 8; t++) {
    temp_dir dir;
    dir.write("sieve.txt", abcd(terms));
    program_result r = run_program(QV_QUORVEL_BIN,
                                   {"-t", std::to_string(t), "-i", "sieve.txt", "-D", "dups.txt", "-p", std::to_string(lo),
                                    "-P", std::to_string(hi)},
                                   dir.path());
    EXPECT_EQ(r.exit_status, 0) << "-t " << t << "\n" << r.output;
    std::multiset<std::string> found = checked_terms(dir.read("factors.txt"), lo, hi);
    // Each term once, and exactly the terms that have a factor in the range.
    EXPECT_EQ(found.size(), expected_terms.size()) << "-t " << t;
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected_terms) << "-t " << t;
    // The duplicates may also name exponents beyond the file's (the kernel searches whole subsequences).
    checked_terms(dir.read("dups.txt"), lo, hi);
    std::set<std::string> all;
    for (const char *file : {"factors.txt", "dups.txt"})
      for (const std::string &line : lines_of(dir.read(file)))
        if (names.count(line.substr(line.find(" | ") + 3))) all.insert(line);
    EXPECT_EQ(all, expected) << "-t " << t;
    EXPECT_TRUE(dir.read("quorvel.log").find("because range is complete.") != std::string::npos) << "-t " << t;
    EXPECT_FALSE(dir.exists("checkpoint.txt")) << "-t " << t;
  }
}

TEST(ChildProcesses, ARangeWithoutPrimesFinishes) {
  const uint64_t lo = 1000000000000ULL, hi = lo + 30;
  for (uint64_t p = lo; p <= hi; p++) ASSERT_FALSE(is_prime_u64(p)) << p;
  for (int t : {1, 3}) {
    temp_dir dir;
    dir.write("sieve.txt", abcd(test_sieve()));
    program_result r = run_program(
        QV_QUORVEL_BIN, {"-v", "-t", std::to_string(t), "-i", "sieve.txt", "-p", std::to_string(lo), "-P", std::to_string(hi)},
        dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.output;
    for (int i = 0; i < t; i++)
      EXPECT_TRUE(has_screen_line(r.output, "Child thread " + std::to_string(i) + " finished.")) << r.output;
    EXPECT_TRUE(has_screen_line(r.output, "quorvel " QV_QUORVEL_VERSION " stopped: at p=" + std::to_string(hi) + " because range is complete."))
        << r.output;
    EXPECT_FALSE(dir.exists("checkpoint.txt"));
    EXPECT_FALSE(dir.exists("factors.txt"));
  }
}

// A child killed while the run is held at its early factor (the parent waits in that factor's log line, so
// it cannot have sieved past the early factor's batches): the parent stops at the slowest child's last
// completed batch, which lies before the late factor, and a new start resumes there and completes the range.
TEST(ChildProcesses, AKilledChildStopsTheRunAtACheckpointThatResumes) {
  const uint64_t hi = 6000000000ULL, width = slow_build() ? 1000000 : 4000000, lo = hi - width;
  const early_and_late planted(lo, hi, 1000, 1100);
  const uint64_t resumed_at = prime_above(lo + width / 100);  // an earlier run's checkpoint, before the early factor
  temp_dir dir;
  dir.write("sieve.txt", planted.abcd());
  const std::vector<std::string> args = {"-v", "-t", "2", "-x", "--log-factors", "-i", "sieve.txt", "-p",
                                         std::to_string(lo), "-P", std::to_string(hi)};
  const std::string checkpoint =
      "pmin=" + std::to_string(resumed_at) + ",factor_count=0,cpu_secs=0.000,frac_done=0.010000,elapsed_secs=0.000\n";
  dir.write("checkpoint.txt", checkpoint);

  std::string out = dir.file("run.out");
  program_result r;
  {
    fifo_gate gate(dir, "quorvel.log");
    int pid = start_program(QV_QUORVEL_BIN, args, dir.path(), out);
    int child0 = 0, child1 = 0;
    bool held = eventually([&] {
      std::string text = dir.read("run.out");
      child0 = child_pid(text, 0);
      child1 = child_pid(text, 1);
      return child1 > 0;
    });
    // The parent waits in its first log line, the children for work. Stopped, they cannot reach a factor
    // while the gate is shut again behind that line.
    if (held) {
      kill(child0, SIGSTOP);
      kill(child1, SIGSTOP);
      held = gate.pass_one();
      kill(child0, SIGCONT);
      kill(child1, SIGCONT);
    }
    held = held && eventually([&] { return dir.read("factors.txt") == planted.early() + "\n"; });
    if (held) kill(child1, SIGKILL);
    gate.open_wide();
    r = wait_program(pid, out);
    ASSERT_TRUE(held) << r.output;
    EXPECT_NE(gate.text().find(" " + planted.early() + "\n"), std::string::npos) << gate.text();
  }
  EXPECT_EQ(r.exit_status, 1) << r.output;
  unsigned long long stop_p = 0;
  ASSERT_EQ(sscanf(dir.read("checkpoint.txt").c_str(), "pmin=%llu", &stop_p), 1);
  EXPECT_TRUE(has_screen_line(r.output, "quorvel " QV_QUORVEL_VERSION " stopped: at p=" + std::to_string(stop_p) +
                                            " because SIGCHLD was received."))
      << r.output;
  EXPECT_GE(stop_p, resumed_at);
  EXPECT_LT(stop_p, planted.late_p);

  r = run_program(QV_QUORVEL_BIN, args, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "Resuming from checkpoint pmin=" + std::to_string(stop_p) + " in `checkpoint.txt'."))
      << r.output;
  // No factor missing, and the early one, found again after the checkpoint, not written twice.
  std::vector<std::string> lines = lines_of(dir.read("factors.txt"));
  EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()),
            (std::multiset<std::string>{planted.early(), planted.late()}));
  EXPECT_FALSE(dir.exists("checkpoint.txt"));
}

TEST(ChildProcesses, KillAndResumeLoseNoneOfManyFactors) {
  // Factors all through the range, so that the batches a killed child was sieving, and the ones queued
  // for the children, hold some: after the resume every one of them must be in the factors file.
  const uint64_t hi = 6000000000ULL, width = slow_build() ? 4000000 : 40000000, lo = hi - width;
  std::vector<term> terms;
  std::set<std::string> want;
  for (int i = 1; i <= 40; i++) {
    uint64_t p = prime_above(lo + width * i / 42);
    terms.push_back(plant(p, 1000 + i));
    want.insert(factor_line(p, terms.back()));
  }
  for (int killed : {0, 2}) {
    SCOPED_TRACE(killed);
    temp_dir dir;
    dir.write("sieve.txt", abcd_singles(terms));
    const std::vector<std::string> args = {"-v", "-t", "3", "-x", "-i", "sieve.txt", "-p", std::to_string(lo),
                                           "-P", std::to_string(hi)};
    std::string out = dir.file("run.out");
    int pid = start_program(QV_QUORVEL_BIN, args, dir.path(), out);
    const std::string started = "Child thread " + std::to_string(killed) + " started, pid=";
    int child = 0;
    // Killed once a few factors are in: the run is then in full flow.
    for (int i = 0; i < 60000 && child == 0; i++) {
      if (lines_of(dir.read("factors.txt")).size() >= 3) {
        std::string text = dir.read("run.out");
        size_t at = text.find(started);
        if (at != std::string::npos) child = atoi(text.c_str() + at + started.size());
      }
      if (child == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (child > 0) kill(child, SIGKILL);
    program_result r = wait_program(pid, out);
    ASSERT_GT(child, 0) << r.output;
    EXPECT_EQ(r.exit_status, 1) << r.output;
    EXPECT_TRUE(dir.exists("checkpoint.txt"));
    r = run_program(QV_QUORVEL_BIN, args, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.output;
    // Each once: those found after the checkpoint before the kill are not written again.
    std::vector<std::string> lines = lines_of(dir.read("factors.txt"));
    EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()), std::multiset<std::string>(want.begin(), want.end()));
  }
}
