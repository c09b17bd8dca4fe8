// The sieves under faults: a full disk (a small tmpfs) in the middle of quorvel's factors file, factors files
// of both sieves that end in an unterminated line, two instances of either sieve in one directory,
// unreadable Sobistrator files, and a stop served just before the last prime of a Sobistrator range
// (merrowin's own faults are in merrowin_faults_test). Every factors file is checked line by line against
// the test's own brute force.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/fifo_wait.h"
#include "common/modular_reference.h"
#include "common/run_program.h"
#include "common/cw_reference.h"
#include "e2e/screen_lines.h"
#include "e2e/small_disk.h"
#include "common/small_sieve.h"

namespace {

// For every term that a prime of [lo, hi] divides, its line with the smallest such prime (what a sieve
// writes, since it removes a term at its first factor). Powers of 2 go up by doubling, one per exponent.
std::map<std::string, std::string> first_factors(const std::vector<term> &terms, uint64_t lo, uint64_t hi) {
  uint32_t n_lo = UINT32_MAX, n_hi = 0;
  for (const term &t : terms) {
    n_lo = std::min(n_lo, t.n);
    n_hi = std::max(n_hi, t.n);
  }
  std::map<std::string, std::string> first;  // term name -> factor line
  std::vector<uint64_t> pow2(n_hi - n_lo + 1);
  for (uint64_t p = lo; p <= hi; p++) {
    if (!is_prime_u64(p)) continue;
    pow2[0] = ref_powmod(2, n_lo, p);
    for (size_t i = 1; i < pow2.size(); i++) pow2[i] = pow2[i - 1] * 2 % p;
    for (const term &t : terms) {
      uint64_t x = t.k % p * pow2[t.n - n_lo] % p;
      bool hit = t.c > 0 ? x == p - 1 : x == 1;
      if (hit && first.find(t.name()) == first.end()) first[t.name()] = factor_line(p, t);
    }
  }
  return first;
}

// Every line of a factors file must name a prime of [lo, hi] that divides its term, k*2^n+1 or k*2^n-1,
// and (unless duplicates_file) a term of the sieve; and every expected first factor must be there.
void expect_true_factors(const std::string &text, const std::vector<term> &terms, uint64_t lo, uint64_t hi,
                         const std::map<std::string, std::string> &expected, const std::string &what,
                         bool duplicates_file = false) {
  std::vector<std::string> names;
  for (const term &t : terms) names.push_back(t.name());
  std::vector<std::string> lines = lines_of(text);
  for (const std::string &line : lines) {
    unsigned long long p = 0;
    term t{};
    char sign = 0;
    int end = 0;
    ASSERT_EQ(sscanf(line.c_str(), "%llu | %u*2^%u%c1%n", &p, &t.k, &t.n, &sign, &end), 4) << what << ": " << line;
    ASSERT_TRUE(static_cast<size_t>(end) == line.size() && (sign == '+' || sign == '-')) << what << ": " << line;
    t.c = sign == '+' ? 1 : -1;
    EXPECT_TRUE(p >= lo && p <= hi && is_prime_u64(p) && divides(p, t)) << what << ": " << line;
    if (!duplicates_file) {
      EXPECT_NE(std::find(names.begin(), names.end(), t.name()), names.end()) << what << ": not a term: " << line;
    }
  }
  for (const auto &[name, line] : expected)
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << what << ": missing " << line;
}

TEST(FullDisk, AFactorLineThatDoesNotFitIsCutAndTheResumeWritesOnlyTrueFactors) {
  // 1500 terms, about 600 of them with a factor in the range: some 13 KB of factor lines, of which one
  // page fits.
  const std::vector<term> terms = sieve_terms({2027, 3, 751, 4, 1000, 400, [](uint32_t k) { return k % 4 == 3; }});
  const uint64_t p0 = 1000, p1 = 100000;
  temp_dir dir;
  dir.write("in.abcd", abcd(terms));
  small_disk disk(dir.file("disk"));
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // One page for the log file, one for the factors file.
  ASSERT_TRUE(disk.fill_leaving(2));
  const std::vector<std::string> args = {
      "-q", "-i", dir.file("in.abcd"), "-p", std::to_string(p0), "-P", std::to_string(p1)};
  const std::string work = dir.file("disk");
  const auto expected = first_factors(terms, p0, p1);
  ASSERT_GT(expected.size(), 400u);

  // The screen output goes beside the small disk, not onto it.
  auto run = [&] {
    return wait_program(start_program(QV_QUORVEL_BIN, args, work, dir.file("run.out")), dir.file("run.out"));
  };
  program_result full = run();
  EXPECT_EQ(full.exit_status, 1) << full.output;
  EXPECT_TRUE(has_screen_line(full.output, "ERROR: Could not write factor to file `factors.txt'.")) << full.output;
  std::string before = dir.read("disk/factors.txt");
  ASSERT_GT(before.size(), 2000u);
  EXPECT_EQ(before.back(), '\n') << "a torn line is left at the end";
  expect_true_factors(before, terms, p0, p1, {}, "after the full disk");

  disk.free_all();
  program_result resumed = run();
  EXPECT_EQ(resumed.exit_status, 0) << resumed.output;
  std::string after = dir.read("disk/factors.txt");
  EXPECT_EQ(after.rfind(before, 0), 0u) << "the lines written before the full disk stay as they were";
  expect_true_factors(after, terms, p0, p1, expected, "after the resume");
}

// Files whose last line has no line end (written by hand or by another tool, or torn by a crash): the line
// stays as it was, the program's lines start after a line end, and a warning names the file. For both sieves
// (the append is shared).
TEST(UnterminatedLines, TheLastLineIsKeptAndTheNewLinesFollowIt) {
  const std::vector<term> terms = sieve_terms({77, 3, 41, 6, 300, 600, [](uint32_t k) { return k % 4 == 1; }});
  const uint64_t p0 = 1000, p1 = 30000;
  const auto expected = first_factors(terms, p0, p1);
  ASSERT_FALSE(expected.empty());
  cw::sieve cw_terms{3, {{}, {}}};
  for (uint32_t n = 30; n <= 70; n++) cw_terms.n[n % 2].push_back(n);
  const std::string cw_factors = cw::expected_factors(cw_terms, ref::primes_between(71, 20000));
  struct {
    const char *name;
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> files;  // each ends in an unterminated line before the run
  } cases[] = {
      {"explicit range", QV_QUORVEL_BIN, {"-i", "in.abcd", "-p", std::to_string(p0), "-P", std::to_string(p1)},
       {"factors.txt"}},
      // Sobistrator mode writes fact.txt and, for the terms with a second factor, factexcl.txt.
      {"Sobistrator", QV_QUORVEL_BIN, {"-j", "-i", "in.abcd", "-p", std::to_string(p0), "-P", std::to_string(p1)},
       {"fact.txt", "factexcl.txt"}},
      {"merrowin", QV_MERROWIN_BIN, {"-i", "in.abc", "-p", "71", "-P", "20000"}, {"factors.txt"}},
  };
  const std::string kept = "997 | 3*2^1+1\n38006692051689 | 43831*2^282137-1";
  for (const auto &c : cases) {
    temp_dir dir;
    dir.write("in.abcd", abcd(terms));
    dir.write("in.abc", cw_terms.abc(cw::header::line_sign));
    for (const auto &f : c.files) dir.write(f, kept);
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    program_result r = run_program(c.program, args, dir.path());
    EXPECT_EQ(r.exit_status, 0) << c.name << r.output;
    for (const auto &f : c.files) {
      EXPECT_TRUE(has_screen_line(r.output, "WARNING: The last line of `" + f + "' had no line end; one was added."))
          << c.name << r.output;
      std::string text = dir.read(f);
      ASSERT_EQ(text.rfind(kept + "\n", 0), 0u) << c.name << " " << f << ": " << text;
      std::string added = text.substr(kept.size() + 1);
      if (c.program == QV_MERROWIN_BIN) {
        EXPECT_EQ(added, cw_factors) << c.name;
        continue;
      }
      // The terms' first factors in the factors file; later ones (duplicates) in factexcl.txt.
      bool duplicates = f == "factexcl.txt";
      expect_true_factors(added, terms, p0, p1, duplicates ? decltype(expected){} : expected,
                          std::string(c.name) + " " + f, duplicates);
      if (duplicates) {
        EXPECT_FALSE(added.empty()) << c.name;
      }
    }
  }
}

// Instance A of a sieve is held in the open of its first factor line (its factors file is a link to a FIFO,
// which merrowin's name resolution through the BOINC library leaves alone), so it is certainly running; B,
// with the same file names, must stop at once without touching them, and C, with its own -u, runs beside A
// to the end. For both sieves: quorvel's lock from the start, merrowin's before its BOINC library's own
// lock on the directory could make B wait 35 s and C never run.
TEST(InstanceLock, ASecondInstanceWithTheSameNamesStopsAndOneWithItsOwnUidRuns) {
  const std::vector<term> terms = sieve_terms({4711, 3, 29, 6, 400, 800, [](uint32_t k) { return k % 4 == 3; }});
  const uint64_t p0 = 1000, p1 = 30000;
  const auto expected = first_factors(terms, p0, p1);
  ASSERT_FALSE(expected.empty());
  const cw::sieve cw_terms = cw::every_exponent(2, 10, 400);
  const std::string cw_expected = cw::expected_factors(cw_terms, ref::primes_between(401, 100000));
  struct {
    const char *program;
    const char *name;  // the lock file's base
    std::vector<std::string> args;
    std::function<void(const std::string &factors, const std::string &what)> check;
  } cases[] = {
      {QV_QUORVEL_BIN, "quorvel", {"-q", "-i", "in.abcd", "-p", std::to_string(p0), "-P", std::to_string(p1)},
       [&](const std::string &factors, const std::string &what) {
         expect_true_factors(factors, terms, p0, p1, expected, what);
       }},
      {QV_MERROWIN_BIN, "merrowin", {"-q", "-i", "in.abc", "-p", "401", "-P", "100000"},
       [&](const std::string &factors, const std::string &what) { EXPECT_EQ(factors, cw_expected) << what; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    dir.write("in.abcd", abcd(terms));
    dir.write("in.abc", cw_terms.abc(cw::header::general));
    ASSERT_TRUE(make_fifo(dir.file("factors.fifo")));
    ASSERT_EQ(symlink("factors.fifo", dir.file("factors.txt").c_str()), 0);
    int a = start_program(c.program, c.args, dir.path(), dir.file("a.out"));
    ASSERT_EQ(wait_opening_fifo_or_end(a), process_point::opening_fifo);

    int b = start_program(c.program, c.args, dir.path(), dir.file("b.out"));
    process_point b_point = wait_opening_fifo_or_end(b);
    if (b_point == process_point::opening_fifo) kill(b, SIGKILL);  // B got as far as the factors file
    program_result second = wait_program(b, dir.file("b.out"));
    EXPECT_EQ(b_point, process_point::ended);
    EXPECT_EQ(second.exit_status, 1) << second.output;
    EXPECT_TRUE(has_screen_line(second.output, std::string("ERROR: Another instance is running with the same file "
                                                           "names (it holds the lock on `") +
                                                   c.name + ".lock'); give each copy in this directory its own -u UID."))
        << second.output;
    EXPECT_EQ(second.output.find("Read"), std::string::npos) << second.output;

    std::vector<std::string> own_args = {"-u", "2"};
    own_args.insert(own_args.end(), c.args.begin(), c.args.end());
    program_result own = run_program(c.program, own_args, dir.path());
    EXPECT_EQ(own.exit_status, 0) << own.output;
    c.check(dir.read("factors-2.txt"), "-u 2");
    EXPECT_TRUE(dir.exists(std::string(c.name) + "-2.lock"));

    // A goes on once its factors file is open at the other end.
    int held = hold_fifo(dir.file("factors.fifo"));
    ASSERT_GE(held, 0);
    program_result first = wait_program(a, dir.file("a.out"));
    std::string a_factors = drain_fifo(held);
    close(held);
    EXPECT_EQ(first.exit_status, 0) << first.output;
    c.check(a_factors, "A");
    EXPECT_FALSE(dir.exists("checkpoint.txt"));
  }
}

// A status or queue file that exists but cannot be read is not an empty one: the run stops naming it.
TEST(SobistratorFiles, AnUnreadableStatusOrQueueFileIsFatal) {
  struct {
    const char *name;
    const char *unreadable;  // made a directory, or (when not root) a file without read permission
    bool directory;
    std::string status;  // the status file's text when it is not the unreadable one
    std::vector<std::string> extra_args;
  } cases[] = {
      {"status a directory", "SoBStatus.dat", true, "", {}},
      {"status a directory, range given", "SoBStatus.dat", true, "", {"-p", "1000000", "-P", "1001000"}},
      {"queue a directory", "nextrange.txt", true, "", {}},
      {"queue a directory after a done range", "nextrange.txt", true, "pmax=1001000\npmin=1000000\nDone\n", {}},
      {"status unreadable", "SoBStatus.dat", false, "", {}},
      {"queue unreadable", "nextrange.txt", false, "", {}},
  };
  for (const auto &c : cases) {
    if (!c.directory && geteuid() == 0) continue;  // root reads files whatever their permissions say
    temp_dir dir;
    dir.write("in.abcd", "ABCD 3*2^$a-1 [100]\n2\n4\n");
    if (!c.status.empty()) dir.write("SoBStatus.dat", c.status);
    if (c.directory) {
      ASSERT_EQ(mkdir(dir.file(c.unreadable).c_str(), 0755), 0);
    } else {
      dir.write(c.unreadable, "pmax=1001000\npmin=1000000\n");
      chmod(dir.file(c.unreadable).c_str(), 0);
    }
    std::vector<std::string> args = {"-j", "-i", "in.abcd"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    program_result r = run_program(QV_QUORVEL_BIN, args, dir.path());
    EXPECT_EQ(r.exit_status, 1) << c.name << r.output;
    EXPECT_EQ(r.output.find("No more work"), std::string::npos) << c.name << r.output;
    EXPECT_TRUE(has_screen_line(r.output, std::string("ERROR: Error while reading `") + c.unreadable + "'.") ||
                has_screen_line(r.output, std::string("ERROR: Failed to open input file `") + c.unreadable + "'."))
        << c.name << r.output;
  }
}

// The case as it was found: 1601 divides 5*2^103-1. The run is held in the open of its factors file for the factor
// of 1597, the prime before 1601, and SIGTERM arrives there, so the stop is served just before 1601.
TEST(SobistratorStop, AStopJustBeforeTheLastPrimeStillSievesIt) {
  const std::vector<term> terms = {{5, -1, 101}, {5, -1, 102}, {5, -1, 103}, {5, -1, 493}};  // 1597 | 5*2^493-1
  const uint64_t p0 = 1590, p1 = 1601;
  const auto expected = first_factors(terms, p0, p1);
  ASSERT_EQ(expected.size(), 2u);
  temp_dir dir;
  dir.write("in.abcd", "ABCD 5*2^$a-1 [101]\n1\n1\n390\n");
  ASSERT_TRUE(make_fifo(dir.file("fact.txt")));
  int pid = start_program(QV_QUORVEL_BIN, {"-j", "-i", "in.abcd", "-p", std::to_string(p0), "-P", std::to_string(p1)},
                          dir.path(), dir.file("run.out"));
  ASSERT_EQ(wait_opening_fifo_or_end(pid), process_point::opening_fifo);
  usleep(5000);  // the clock moves on, so that the stop's progress line has a rate and is written
  kill(pid, SIGTERM);
  std::string first_part = read_fifo_once(dir.file("fact.txt"));
  program_result stopped = wait_program(pid, dir.file("run.out"));
  EXPECT_EQ(stopped.signal, SIGTERM) << stopped.output;
  EXPECT_EQ(first_part, expected.at("5*2^493-1") + "\n");
  std::vector<std::string> status = lines_of(dir.read("SoBStatus.dat"));
  ASSERT_FALSE(status.empty());
  ASSERT_EQ(status.back().rfind("pmin=1601 @ ", 0), 0u) << dir.read("SoBStatus.dat");

  unlink(dir.file("fact.txt").c_str());
  program_result resumed = run_program(QV_QUORVEL_BIN, {"-j", "-i", "in.abcd"}, dir.path());
  EXPECT_EQ(resumed.exit_status, 0) << resumed.output;
  EXPECT_EQ(dir.read("fact.txt"), expected.at("5*2^103-1") + "\n") << resumed.output;
  EXPECT_EQ(lines_of(dir.read("SoBStatus.dat")).back(), "Done");
  EXPECT_FALSE(dir.exists("checkpoint.txt"));
  EXPECT_TRUE(has_screen_line(resumed.output, "No more work in `nextrange.txt'.")) << resumed.output;
}

}  // namespace
