// A sieve run as the user sees it: the start, status and stop messages, the range check, the hash table
// limit, resuming from a checkpoint left inside the range, and runs stopped by SIGTERM again and again that
// end with exactly the factors of one uninterrupted run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/run_program.h"
#include "e2e/fifo_gate.h"
#include "common/sieve_reference.h"

namespace {

// Ten Riesel sequences k*2^n-1, 100 exponents each; and, when large_k, one with k above 720.
ref::sieve_file riesel_file(uint32_t seqs, uint32_t n_hi, uint32_t terms, bool large_k) {
  ref::lcg rng(seqs * 31 + n_hi);
  ref::sieve_file f{2, false, {}};
  for (uint32_t i = 0; i < seqs; i++) {
    std::set<uint32_t> n;
    while (n.size() < terms) n.insert(rng.between(100, n_hi));
    f.seqs.push_back({large_k && i == 0 ? 5001u : 2 * rng.between(1, 300) + 1, -1, {n.begin(), n.end()}});
  }
  return f;
}

std::multiset<std::string> lines_set(const std::string &text) {
  std::vector<std::string> l = lines_of(text);
  return {l.begin(), l.end()};
}

TEST(sieve_run, messages_and_factors_of_a_complete_range) {
  temp_dir dir;
  const ref::sieve_file f = riesel_file(10, 3000, 100, false);
  dir.write("in.txt", f.abcd());
  program_result r = run_program(QV_QUORVEL_BIN, {"-v", "-v", "-i", "in.txt", "-p", "1000", "-P", "30000"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.output;
  EXPECT_NE(r.output.find("Expecting to find factors for about "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("BSGS range: "), std::string::npos);
  EXPECT_NE(r.output.find("Kb for the baby-steps giant-steps hashtable, maximum density "), std::string::npos);
  const ref::expectation want = ref::brute_force(f, 1000, 30000, false);
  ASSERT_FALSE(want.first.empty());
  EXPECT_EQ(lines_set(dir.read("factors.txt")), want.first);
  // Each factor is shown on the screen too.
  for (const std::string &line : want.first) EXPECT_NE(r.output.find(line + "\n"), std::string::npos) << line;
  const std::string log = dir.read("quorvel.log");
  EXPECT_NE(log.find("quorvel " QV_QUORVEL_VERSION " started: "), std::string::npos) << log;
  EXPECT_NE(log.find(", 1000 <= p <= 30000"), std::string::npos) << log;
  EXPECT_NE(log.find("quorvel " QV_QUORVEL_VERSION " stopped: at p=30000 because range is complete."), std::string::npos) << log;
  EXPECT_NE(log.find("Found factors for " + std::to_string(want.first.size()) + " terms in "), std::string::npos)
      << log;
  EXPECT_FALSE(dir.exists("checkpoint.txt"));
}

TEST(sieve_run, refuses_a_range_outside_the_bounds) {
  struct bad_range {
    const char *pmin, *pmax;
    bool large_k;
    const char *bound;
  };
  const bad_range table[] = {
      {"720", "100000", false, "720"},       // not above 720
      {"5001", "100000", true, "5001"},      // not above k_max
      {"100000", "100000", false, "720"},    // empty
      {"100000", "90000", false, "720"},     // reversed
      {"100000", "72057594037927936", false, "720"},  // 2^56
  };
  for (const bad_range &c : table) {
    SCOPED_TRACE(std::string(c.pmin) + ".." + c.pmax);
    temp_dir dir;
    dir.write("in.txt", riesel_file(3, 1000, 10, c.large_k).abcd());
    program_result r = run_program(QV_QUORVEL_BIN, {"-i", "in.txt", "-p", c.pmin, "-P", c.pmax}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.output.find(std::string("`-p --pmin P0' and `-P --pmax P1' must satisfy ") + c.bound +
                            " < P0 < P1 < 2^56."),
              std::string::npos)
        << r.output;
  }
  temp_dir dir;
  dir.write("in.txt", riesel_file(3, 1000, 10, false).abcd());
  program_result r = run_program(QV_QUORVEL_BIN, {"-i", "in.txt", "-p", "1000", "-P", "2000", "-H", "128"}, dir.path());
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.output.find("Hashtable size 128Kb is too large, recompile with SHORT_HASHTABLE=0"), std::string::npos)
      << r.output;
}

TEST(sieve_run, resumes_from_a_checkpoint_inside_the_range) {
  temp_dir dir;
  const ref::sieve_file f = riesel_file(10, 3000, 100, false);
  dir.write("in.txt", f.abcd());
  dir.write("checkpoint.txt", "pmin=10007,factor_count=3,cpu_secs=1.000,frac_done=0.3,elapsed_secs=2.000\n");
  program_result r = run_program(QV_QUORVEL_BIN, {"-q", "-i", "in.txt", "-p", "1000", "-P", "30000"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.output;
  EXPECT_NE(r.output.find("Resuming from checkpoint pmin=10007 in `checkpoint.txt'."), std::string::npos) << r.output;
  // Nothing below the checkpoint is sieved again; every term is in the sieve again (the file is read anew).
  EXPECT_EQ(lines_set(dir.read("factors.txt")), ref::brute_force(f, 10007, 30000, false).first);
  EXPECT_FALSE(dir.exists("checkpoint.txt"));
}

// Stopped by SIGTERM again and again, each time once the factors file holds a larger share of the lines of
// an uninterrupted run, and started again until it completes: the factors file holds exactly those lines
// (each start takes back the factors found before it, so that no term factored before a stop gains a line
// from a larger prime).
TEST(sieve_run, resume_after_sigterm_loses_nothing) {
  const ref::sieve_file f = riesel_file(40, 200000, 60, false);
  // About 200000 primes natively (a few seconds), 83000 under qemu, whose set-up takes a good part of a run.
  const uint64_t p0 = 100000, p1 = ref::on_arm ? 1200000 : 3000000;
  const std::vector<std::string> args = {"-q", "-S", "0", "-i", "in.txt", "-p", std::to_string(p0), "-P",
                                         std::to_string(p1)};
  // With -S 0 a sieving run rewrites its checkpoint at every timer check, so a new write tells that the run
  // sieves, with its stop handlers in place; a signal before that would end it with nothing newer to resume
  // from.
  auto wait_for_sieving = [](const temp_dir &d, const timespec &before) {
    for (int waited = 0; waited < 120000; waited++) {
      struct stat st;
      if (stat(d.file("checkpoint.txt").c_str(), &st) != 0) {
        if (before.tv_sec != 0 || before.tv_nsec != 0) return;  // removed: the range is done
      } else if (st.st_mtim.tv_sec != before.tv_sec || st.st_mtim.tv_nsec != before.tv_nsec) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  auto checkpoint_time = [](const temp_dir &d) {
    struct stat st;
    return stat(d.file("checkpoint.txt").c_str(), &st) == 0 ? st.st_mtim : timespec{};
  };

  temp_dir once;
  once.write("in.txt", f.abcd());
  const int whole_pid = start_program(QV_QUORVEL_BIN, args, once.path(), once.file("out.txt"));
  program_result whole = wait_program(whole_pid, once.file("out.txt"));
  ASSERT_EQ(whole.exit_status, 0) << whole.output;
  const std::vector<std::string> want = lines_of(once.read("factors.txt"));
  ASSERT_FALSE(want.empty());

  temp_dir dir;
  dir.write("in.txt", f.abcd());
  int stops = 0, resumes = 0;
  for (int attempt = 0; attempt < 25; attempt++) {
    const std::string out = dir.file("out" + std::to_string(attempt) + ".txt");
    const timespec before = checkpoint_time(dir);
    int pid = start_program(QV_QUORVEL_BIN, args, dir.path(), out);
    wait_for_sieving(dir, before);
    // Stop at 5%, 8%, 11%, ... of the lines (and not before a line of this run), so that the stops spread
    // over the range.
    const size_t lines = std::max(lines_of(dir.read("factors.txt")).size() + 1,
                                  static_cast<size_t>(want.size() * (0.05 + 0.03 * attempt)));
    eventually([&] { return has_ended(pid) || lines_of(dir.read("factors.txt")).size() >= lines; });
    kill(pid, SIGTERM);
    program_result r = wait_program(pid, out);
    if (r.output.find("Resuming from checkpoint") != std::string::npos) resumes++;
    if (r.exit_status == 0) break;
    ASSERT_EQ(r.signal, SIGTERM) << r.output;
    stops++;
    ASSERT_TRUE(dir.exists("checkpoint.txt"));
  }
  if (dir.exists("checkpoint.txt")) {
    program_result r = run_program(QV_QUORVEL_BIN, args, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.output;
  }
  EXPECT_GE(stops, 2);
  EXPECT_GE(resumes, 1);
  EXPECT_FALSE(dir.exists("checkpoint.txt"));
  EXPECT_EQ(lines_set(dir.read("factors.txt")), std::multiset<std::string>(want.begin(), want.end()));
}

}  // namespace
