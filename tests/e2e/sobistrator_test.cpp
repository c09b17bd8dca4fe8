// Sobistrator mode of the real program: the range from the status file (resumed at its last progress line),
// the command line against the status file, ranges from the queue file, the status file's name per dat
// file, the fatal cases, and a stop by SIGTERM resumed from the status file. Factors are checked against
// a brute-force computation of every term for every prime of the ranges.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/modular_reference.h"
#include "common/run_program.h"
#include "e2e/fifo_gate.h"
#include "e2e/screen_lines.h"
#include "common/small_sieve.h"

namespace {

// Ten sequences k*2^n+/-1 with eight exponents each.
std::vector<term> small_sieve() {
  return sieve_terms({12345, 3, 21, 8, 300, 1000, [](uint32_t k) { return k % 4 == 1; }});
}

// The factor lines a sieve over these ranges, in this order, writes: each term with the first prime that
// divides it.
std::vector<std::string> brute_force(const std::vector<term> &terms, const std::vector<std::pair<uint64_t, uint64_t>> &ranges) {
  std::vector<uint64_t> primes;
  for (auto [lo, hi] : ranges) {
    std::vector<uint64_t> in_range = ref::primes_between(lo, hi);
    primes.insert(primes.end(), in_range.begin(), in_range.end());
  }
  std::vector<ref::term> general;
  for (const term &t : terms) general.push_back({t.k, 2, t.n, t.c, false});
  const std::vector<uint64_t> first = ref::first_factors(general, primes, false);
  std::vector<std::string> lines;
  for (size_t i = 0; i < terms.size(); i++)
    if (first[i] != 0) lines.push_back(factor_line(first[i], terms[i]));
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> sorted_lines(const std::string &text) {
  std::vector<std::string> lines = lines_of(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string range_text(uint64_t lo, uint64_t hi) {
  return "pmax=" + std::to_string(hi) + "\npmin=" + std::to_string(lo) + "\n";
}

std::string queue_of(uint64_t first, int count) {
  std::string text;
  for (int i = 0; i < count; i++) text += range_text(first + 1000 * i + 1, first + 1000 * i + 1000);
  return text;
}

std::unique_ptr<temp_dir> sieve_dir(const std::vector<term> &terms) {
  auto dir = std::make_unique<temp_dir>();
  dir->write("sieve.txt", abcd(terms));
  return dir;
}

bool ends_with(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(Sobistrator, RunsTheStatusRangeThenTheQueue) {
  using ranges = std::vector<std::pair<uint64_t, uint64_t>>;
  const std::string resumable = range_text(1000, 60000) + "pmin=30011 @ 123 kp/s\n";
  const uint64_t queue_start = slow_build() ? 100000 : 200000;
  ranges queued128;
  for (int i = 0; i < 128; i++) queued128.push_back({queue_start + 1000 * i + 1, queue_start + 1000 * i + 1000});
  struct {
    const char *name;
    std::vector<std::string> args;
    std::string status, queue;  // "-" for no file
    std::vector<std::string> lines;
    ranges sieved;
    std::string status_start;  // the status file begins with this and ends with "Done"
  } cases[] = {
      {"status range resumed",
       {},
       resumable,
       "-",
       {"Continuing with range pmin=1000,pmax=60000 in `SoBStatus.dat'.",
        "Resuming from checkpoint pmin=30011 in `SoBStatus.dat'.", "No more work in `nextrange.txt'."},
       {{30011, 60000}},
       resumable},
      {"done status skips to the queue",
       {},
       range_text(1000, 60000) + "pmin=30011 @ 123 kp/s\nDone\n",
       "# queued\npmin=2000\npmax=9000\n\npmax=20000\npmin=12000\npmin=25000\npmax=40000\n",
       {"Starting new range pmin=2000,pmax=9000 from `nextrange.txt'.",
        "Starting new range pmin=12000,pmax=20000 from `nextrange.txt'.",
        "Starting new range pmin=25000,pmax=40000 from `nextrange.txt'.", "No more work in `nextrange.txt'."},
       {{2000, 9000}, {12000, 20000}, {25000, 40000}},
       range_text(25000, 40000)},
      {"command line equal to the status range",
       {"-p", "1000", "-P", "60000"},
       resumable,
       "-",
       {"Resuming from checkpoint pmin=30011 in `SoBStatus.dat'."},
       {{30011, 60000}},
       resumable},
      {"command line replacing the status range",
       {"-p", "2000", "-P", "9000"},
       resumable,
       "-",
       {"WARNING: Discarding existing range in `SoBStatus.dat'."},
       {{2000, 9000}},
       range_text(2000, 9000)},
      {"no status file, 128 queued ranges",
       {},
       "-",
       queue_of(queue_start, 128),
       {"No more work in `nextrange.txt'."},
       queued128,
       range_text(queued128.back().first, queued128.back().second)},
  };
  std::vector<term> terms = small_sieve();
  for (const auto &c : cases) {
    auto dir = sieve_dir(terms);
    if (c.status != "-") dir->write("SoBStatus.dat", c.status);
    if (c.queue != "-") dir->write("nextrange.txt", c.queue);
    dir->write("checkpoint.txt", "pmin=45000,factor_count=2,cpu_secs=1.000,frac_done=0.500000,elapsed_secs=1.000\n");
    std::vector<std::string> args = {"-j", "-i", "sieve.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    program_result r = run_program(QV_QUORVEL_BIN, args, dir->path());
    EXPECT_EQ(r.exit_status, 0) << c.name << "\n" << r.output;
    for (const auto &line : c.lines) EXPECT_TRUE(has_screen_line(r.output, line)) << c.name << ": " << line;
    bool discards = std::find(c.lines.begin(), c.lines.end(),
                              "WARNING: Discarding existing range in `SoBStatus.dat'.") != c.lines.end();
    EXPECT_EQ(r.output.find("Discarding") != std::string::npos, discards) << c.name;
    // The checkpoint restores counts only: the status file says where to resume, and nothing names it.
    EXPECT_EQ(r.output.find("checkpoint.txt"), std::string::npos) << c.name << "\n" << r.output;
    std::vector<std::string> expected = brute_force(terms, c.sieved);
    EXPECT_FALSE(expected.empty()) << c.name;  // so that the comparison below says something
    EXPECT_EQ(sorted_lines(dir->read("fact.txt")), expected) << c.name;
    std::string status = dir->read("SoBStatus.dat");
    EXPECT_EQ(status.compare(0, c.status_start.size(), c.status_start), 0) << c.name << "\n" << status;
    EXPECT_TRUE(ends_with(status, "\nDone\n")) << c.name << "\n" << status;
    if (c.queue != "-") {
      EXPECT_EQ(dir->read("nextrange.txt"), "") << c.name;
    }
    EXPECT_FALSE(dir->exists("checkpoint.txt")) << c.name;
  }
}

TEST(Sobistrator, NoRangeAnywhereIsNoMoreWork) {
  auto dir = sieve_dir(small_sieve());
  dir->write("nextrange.txt", "\n# empty\n");
  program_result r = run_program(QV_QUORVEL_BIN, {"-j", "-i", "sieve.txt"}, dir->path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "No more work in `nextrange.txt'.")) << r.output;
  EXPECT_FALSE(dir->exists("SoBStatus.dat"));
  EXPECT_FALSE(dir->exists("fact.txt"));
}

TEST(Sobistrator, FatalCasesChangeNothing) {
  struct {
    std::vector<std::string> args;
    std::string status, queue;  // "-" for no file
    std::string error;
  } cases[] = {
      {{}, range_text(1000, 60000) + "pmin=30011 @ 1 kp/s\n\npmin=70000 @ 1 kp/s\n", "-",
       "ERROR: Line 5: Invalid checkpoint in file `SoBStatus.dat'."},
      {{}, range_text(1000, 60000) + "Done\n", queue_of(100000, 129), "ERROR: Too many ranges (max 128) in `nextrange.txt'"},
      {{}, range_text(100, 5000), "-",
       "ERROR: pmin=100,pmax=5000 from `SoBStatus.dat' does not satisfy 720 < pmin < pmax < 2^56. pmin=100 is not above "
       "720."},
      {{}, "pmin=1000\n", "-", "ERROR: Line 1: Incomplete range in file `SoBStatus.dat'."},
      {{}, "-", "pmax=5000\npmax=6000\n", "ERROR: Line 2: Unparsed range in file `nextrange.txt'."},
      {{"-p", "700", "-P", "5000"}, range_text(1000, 60000), "-",
       "ERROR: `-p --pmin P0' and `-P --pmax P1' must satisfy 720 < P0 < P1 < 2^56. P0=700 is not above 720."},
  };
  for (const auto &c : cases) {
    auto dir = sieve_dir(small_sieve());
    if (c.status != "-") dir->write("SoBStatus.dat", c.status);
    if (c.queue != "-") dir->write("nextrange.txt", c.queue);
    std::vector<std::string> args = {"-j", "-i", "sieve.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    program_result r = run_program(QV_QUORVEL_BIN, args, dir->path());
    EXPECT_EQ(r.exit_status, 1) << c.error << "\n" << r.output;
    EXPECT_TRUE(has_screen_line(r.output, c.error)) << c.error << "\n" << r.output;
    EXPECT_EQ(dir->read("SoBStatus.dat"), c.status == "-" ? "" : c.status) << c.error;
    EXPECT_EQ(dir->read("nextrange.txt"), c.queue == "-" ? "" : c.queue) << c.error;
    EXPECT_FALSE(dir->exists("fact.txt")) << c.error;
  }
}

TEST(Sobistrator, AnInvalidQueuedRangeStopsAfterTheGoodOnes) {
  auto dir = sieve_dir(small_sieve());
  dir->write("nextrange.txt", range_text(2000, 3000) + range_text(10, 500));
  program_result r = run_program(QV_QUORVEL_BIN, {"-j", "-i", "sieve.txt"}, dir->path());
  EXPECT_EQ(r.exit_status, 1) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "ERROR: pmin=10,pmax=500 from `nextrange.txt' does not satisfy 720 < pmin < "
                                        "pmax < 2^56. pmin=10 is not above 720."))
      << r.output;
  EXPECT_EQ(sorted_lines(dir->read("fact.txt")), brute_force(small_sieve(), {{2000, 3000}}));
}

TEST(Sobistrator, StatusFileIsNamedAfterTheDatFiles) {
  struct {
    std::vector<std::string> args;
    const char *made, *not_made;
  } cases[] = {
      {{"-s"}, "SoBStatus.dat", "RieselStatus.dat"},
      {{"-r"}, "RieselStatus.dat", "SoBStatus.dat"},
      {{"-r", "-s"}, "SoBStatus.dat", "RieselStatus.dat"},
  };
  for (const auto &c : cases) {
    temp_dir dir;
    dir.write("SoB.dat", "100\nk=3\n400\n+6\n+12\n");
    dir.write("riesel.dat", "100\nk=5\n401\n+4\n+16\n");
    dir.write("nextrange.txt", range_text(1000, 3000));
    std::vector<std::string> args = {"-j"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    program_result r = run_program(QV_QUORVEL_BIN, args, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.output;
    EXPECT_EQ(dir.read(c.made), range_text(1000, 3000) + "Done\n") << c.made;
    EXPECT_FALSE(dir.exists(c.not_made)) << c.not_made;
  }
}

// Stopped by SIGTERM between its early and its late factor: fact.txt and the log are named pipes, and with
// --log-factors each factor goes to the one and then to the other, so that letting one line through each in
// turn (the log's first is the start of the run) leads the run to its early factor and holds it in that
// factor's log line, where the stop arrives; the run stops before its next prime.
TEST(Sobistrator, StopBySigtermResumesFromTheStatusFile) {
  const uint64_t hi = 6000000000ULL, width = slow_build() ? 1000000 : 2000000, lo = hi - width;
  const early_and_late planted(lo, hi, 1000, 1100);
  temp_dir dir;
  dir.write("sieve.txt", planted.abcd());
  dir.write("SoBStatus.dat", range_text(lo, hi));
  const std::vector<std::string> args = {"-j", "-x", "-S", "0", "-i", "sieve.txt"};

  {
    fifo_gate log(dir, "quorvel.log"), factors(dir, "fact.txt");
    std::vector<std::string> held_args = args;
    held_args.push_back("--log-factors");
    std::string out = dir.file("run.out");
    int pid = start_program(QV_QUORVEL_BIN, held_args, dir.path(), out);
    bool held = log.pass_one() && factors.pass_one();
    kill(pid, SIGTERM);
    // The last save came before the early factor: let the clock pass a millisecond, so that the stop's
    // progress line is not dropped as one of the same millisecond.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    log.open_wide();
    program_result r = wait_program(pid, out);
    ASSERT_TRUE(held) << r.output;
    ASSERT_EQ(r.signal, SIGTERM) << r.output;
    EXPECT_EQ(factors.text(), planted.early() + "\n");
    factors.settle();
  }

  // Progress lines from the saves, the last one at the stop, where the checkpoint stands too.
  std::vector<std::string> status = lines_of(dir.read("SoBStatus.dat"));
  ASSERT_GE(status.size(), 3u);
  unsigned long long stop_p = 0, checkpoint_p = 0;
  unsigned rate;
  ASSERT_EQ(sscanf(status.back().c_str(), "pmin=%llu @ %u kp/s", &stop_p, &rate), 2) << status.back();
  ASSERT_EQ(sscanf(dir.read("checkpoint.txt").c_str(), "pmin=%llu", &checkpoint_p), 1);
  EXPECT_EQ(stop_p, checkpoint_p);
  EXPECT_EQ(stop_p, prime_above(planted.early_p));

  program_result r = run_program(QV_QUORVEL_BIN, args, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "Resuming from checkpoint pmin=" + std::to_string(stop_p) + " in `SoBStatus.dat'."))
      << r.output;
  EXPECT_EQ(dir.read("fact.txt"), planted.early() + "\n" + planted.late() + "\n");
  EXPECT_TRUE(ends_with(dir.read("SoBStatus.dat"), "\nDone\n"));
  EXPECT_FALSE(dir.exists("checkpoint.txt"));
}
