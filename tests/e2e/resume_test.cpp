// Runs stopped again and again and started anew end with exactly the lines of one uninterrupted run, found
// here by brute force: quorvel over an explicit range and a work-file range, with and without child
// processes; merrowin with its factors file and its ABC output file, which after every stop holds exactly
// the terms without a factor so far; and merrowin killed after its range is complete, while the BOINC finish
// holds the process, which the next start does not sieve again.
//
// Each stop comes once the factors file holds a given number of lines, by SIGKILL (the lines since the last
// checkpoint are in the file but the checkpoint does not cover them; before the first SIGTERM these runs have
// written none, and the next start begins where the range began) or by SIGTERM (the run stops at a checkpoint
// past terms it has factored, which further primes of the range divide again).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/fifo_wait.h"
#include "common/modular_reference.h"
#include "common/run_program.h"
#include "common/cw_reference.h"
#include "e2e/fifo_gate.h"
#include "e2e/screen_lines.h"
#include "common/sieve_reference.h"
#include "common/small_sieve.h"

namespace {

struct program_files {
  const char *program;
  std::string factors;
};
const program_files merrowin_files = {QV_MERROWIN_BIN, "factors.txt"};

// Stop by sig once the factors file holds `lines` lines.
struct stop {
  size_t lines;
  int sig;
};

size_t line_count(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Waits for the program's end; one that has not ended within about two minutes is killed first.
program_result end_of(int pid, const std::string &out) {
  if (!eventually([&] { return has_ended(pid); })) kill(pid, SIGKILL);
  return wait_program(pid, out);
}

// One start, stopped as s says, but not before it has written a line of its own: its stop handlers are in
// place by then. *held tells whether the stop came before the run had ended.
program_result run_and_stop(const temp_dir &dir, const program_files &files, const std::vector<std::string> &args,
                            const stop &s, bool *held) {
  const std::string out = dir.file("run.out");
  const size_t lines = std::max(s.lines, line_count(dir.read(files.factors)) + 1);
  const int pid = start_program(files.program, args, dir.path(), out);
  eventually([&] { return has_ended(pid) || line_count(dir.read(files.factors)) >= lines; });
  *held = !has_ended(pid);
  kill(pid, s.sig);
  return end_of(pid, out);
}

// Runs the stops in turn and then one start that completes the range; each stopped run must end by its
// signal at the line it was meant to, and after_stop (when given) looks at the files after each SIGTERM.
void stop_and_finish(const temp_dir &dir, const program_files &files, const std::vector<std::string> &args,
                     const std::vector<stop> &stops, const std::function<void()> &after_stop = nullptr) {
  for (const stop &s : stops) {
    SCOPED_TRACE("stop at line " + std::to_string(s.lines));
    bool held = false;
    program_result r = run_and_stop(dir, files, args, s, &held);
    ASSERT_TRUE(held) << r.output;
    ASSERT_EQ(r.signal, s.sig) << r.output;
    if (s.sig == SIGTERM) {
      ASSERT_TRUE(dir.exists("checkpoint.txt"));
      if (after_stop) after_stop();
    }
  }
  program_result r = run_program(files.program, args, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.output;
  EXPECT_FALSE(dir.exists("checkpoint.txt"));
}

// Stops at these shares of the lines, by SIGKILL first (no checkpoint yet) and then in turn. The lines
// come ever more slowly (a first factor is ever less likely), so that each stop comes while the range has
// most of its work ahead.
std::vector<stop> stops_over(size_t total) {
  std::vector<stop> out;
  const double shares[] = {0.05, 0.15, 0.25, 0.35, 0.45, 0.55};
  for (size_t i = 0; i < 6; i++) out.push_back({std::max<size_t>(1, static_cast<size_t>(shares[i] * total)), i % 2 == 0 ? SIGKILL : SIGTERM});
  return out;
}

std::multiset<std::string> line_set(const std::string &text) {
  std::vector<std::string> l = lines_of(text);
  return {l.begin(), l.end()};
}

// The term of each "p | term" line.
std::multiset<std::string> terms_of(const std::multiset<std::string> &lines) {
  std::multiset<std::string> terms;
  for (const std::string &line : lines) terms.insert(line.substr(line.find(" | ") + 3));
  return terms;
}

// The lines one multiset has more often than the other, for a failure message.
std::string difference(const std::multiset<std::string> &got, const std::multiset<std::string> &want) {
  std::string text;
  for (const std::string &line : std::set<std::string>(got.begin(), got.end()))
    if (got.count(line) > want.count(line)) text += "extra: " + line + "\n";
  for (const std::string &line : std::set<std::string>(want.begin(), want.end()))
    if (want.count(line) > got.count(line)) text += "missing: " + line + "\n";
  return text;
}

// Random sequences k*2^n+/-1 (k below 1000) with exponents up to 3*10^6, for an explicit range from 1000:
// few terms for the brute force, long sequences for a run of some time.
ref::sieve_file random_sieve(uint32_t sequences) {
  ref::lcg rng(2024);
  ref::sieve_file f{2, false, {}};
  for (uint32_t i = 0; i < sequences; i++) {
    std::set<uint32_t> n;
    while (n.size() < 8) n.insert(rng.between(100, 3000000));
    f.seqs.push_back({2 * rng.between(1, 490) + 1, i % 3 == 0 ? -1 : +1, {n.begin(), n.end()}});
  }
  return f;
}

struct quorvel_case {
  const char *name;
  bool work_file;
  int children;
  friend void PrintTo(const quorvel_case &c, std::ostream *os) { *os << c.name; }
};

class QuorvelResume : public testing::TestWithParam<quorvel_case> {};

TEST_P(QuorvelResume, StoppedRunsEndWithTheLinesOfOneRun) {
  const quorvel_case &c = GetParam();
  temp_dir dir;
  std::vector<std::string> args = {"-t", std::to_string(c.children), "-i", "sieve.txt"};
  std::multiset<std::string> want;  // the first factor of each term
  std::set<std::string> every;      // every factor of each term
  if (!c.work_file) {
    // Many terms with a second and third factor in the range: a resume that took its terms back would
    // report those.
    const uint64_t p0 = 1000, p1 = slow_build() ? 200000 : 2000000;
    const ref::sieve_file f = random_sieve(slow_build() ? 20 : 40);
    const ref::expectation e = ref::brute_force(f, p0, p1, true);
    want = e.first;
    every.insert(e.first.begin(), e.first.end());
    every.insert(e.later.begin(), e.later.end());
    ASSERT_GT(want.size(), 40u);
    ASSERT_GT(e.later.size(), 15u);
    dir.write("sieve.txt", f.abcd());
    args.insert(args.end(), {"-p", std::to_string(p0), "-P", std::to_string(p1)});
  } else {
    // The range 3-4 (units of 10^9), entered at an earlier run's checkpoint near its end, with terms planted
    // to have a factor all through that tail.
    const uint64_t hi = 4000000000ULL, width = slow_build() ? 1000000 : 3000000, lo = hi - width;
    std::vector<term> terms;
    for (uint32_t i = 1; i <= 40; i++) terms.push_back(plant(prime_above(lo + width * i / 42), 1000 + 7 * i));
    std::vector<bool> done(terms.size(), false);
    for (uint64_t p : ref::primes_between(lo, hi))
      for (size_t j = 0; j < terms.size(); j++)
        if (divides(p, terms[j])) {
          if (!done[j]) want.insert(factor_line(p, terms[j]));
          every.insert(factor_line(p, terms[j]));
          done[j] = true;
        }
    ASSERT_EQ(want.size(), 40u);
    dir.write("sieve.txt", abcd_singles(terms));
    args.push_back("-x");  // k too large for the Legendre tables
    dir.write("qv5work.txt", "3 4\n");
    dir.write("checkpoint.txt",
              "pmin=" + std::to_string(lo) + ",factor_count=0,cpu_secs=0.000,frac_done=0.997000,elapsed_secs=0.000\n");
  }
  const program_files files = {QV_QUORVEL_BIN, c.work_file ? "factors3.txt" : "factors.txt"};
  stop_and_finish(dir, files, args, stops_over(want.size()));
  const std::multiset<std::string> got = line_set(dir.read(files.factors));
  if (c.children == 0) {
    EXPECT_TRUE(got == want) << difference(got, want);
  } else {
    // Children sieve batches side by side, so that a term may first be reported by a later prime of the
    // range than its smallest factor (so in a run never stopped): one true factor for each term.
    EXPECT_TRUE(terms_of(got) == terms_of(want)) << difference(terms_of(got), terms_of(want));
    for (const std::string &line : got) EXPECT_EQ(every.count(line), 1u) << "not a factor of the range: " << line;
  }
  if (c.work_file) {
    EXPECT_EQ(dir.read("qv5work.txt"), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, QuorvelResume,
                         testing::Values(quorvel_case{"explicit", false, 0}, quorvel_case{"explicit_children", false, 4},
                                         quorvel_case{"work_file", true, 0}, quorvel_case{"work_file_children", true, 4}),
                         [](const auto &info) { return std::string(info.param.name); });

cw::sieve every_exponent(uint32_t hi) {
  cw::sieve s{2, {}};
  for (int i = 0; i < 2; i++)
    for (uint32_t n = 2; n <= hi; n++) s.n[i].push_back(n);
  return s;
}

// The terms of an ABC output file ("n c" lines after the header), with the header.
std::set<std::string> abc_terms(const cw::sieve &s, const std::string &text, std::string *header) {
  std::set<std::string> terms;
  std::vector<std::string> lines = lines_of(text);
  *header = lines.empty() ? "" : lines[0];
  for (size_t i = 1; i < lines.size(); i++) {
    unsigned n;
    int c;
    if (sscanf(lines[i].c_str(), "%u %d", &n, &c) == 2) terms.insert(s.term(c < 0 ? 0 : 1, n));
  }
  return terms;
}

// The terms of s that the factors text names no factor of.
std::set<std::string> unfactored(const cw::sieve &s, const std::string &factors) {
  std::set<std::string> left;
  for (int i = 0; i < 2; i++)
    for (uint32_t n : s.n[i]) left.insert(s.term(i, n));
  for (const std::string &line : lines_of(factors)) left.erase(line.substr(line.find("| ") + 2));
  return left;
}

TEST(MerrowinResume, StoppedRunsEndWithTheLinesOfOneRunAndTheirOutputFileWithoutFactoredTerms) {
  const uint32_t top = slow_build() ? 150 : 400;
  const cw::sieve s = every_exponent(top);
  const uint64_t p0 = top + 1, p1 = slow_build() ? 60000 : 200000;
  const std::string want = cw::expected_factors(s, ref::primes_between(p0, p1));
  ASSERT_GT(line_count(want), 150u);
  temp_dir dir;
  dir.write("sieve.txt", s.abc(cw::header::general));
  const std::vector<std::string> args = {"-p", std::to_string(p0), "-P", std::to_string(p1), "-o", "left.txt"};
  stop_and_finish(dir, merrowin_files, args, stops_over(line_count(want)), [&] {
    std::string header;
    EXPECT_EQ(abc_terms(s, dir.read("left.txt"), &header), unfactored(s, dir.read("factors.txt")));
    EXPECT_EQ(header.rfind("ABC $a*2^$a$b // Sieved to ", 0), 0u) << header;
  });
  EXPECT_EQ(dir.read("factors.txt"), want);
  std::string header;
  EXPECT_EQ(abc_terms(s, dir.read("left.txt"), &header), unfactored(s, want));
  EXPECT_EQ(header, "ABC $a*2^$a$b // Sieved to " + std::to_string(p1) + " with merrowin");
}

// Killed after the range is complete, while boinc_finish holds the process (here in the open of its finish
// file, a named pipe, after its two seconds of waiting), merrowin leaves the range's done record; the next start does not sieve the range,
// writes no line, and ends as a finished run, the record gone.
TEST(MerrowinFinish, AKillInTheFinishLeavesTheRangeDoneForTheNextStart) {
  struct finish_case {
    const char *name;
    uint32_t first_n;
    uint64_t p1;
  };
  const finish_case table[] = {{"with_factors", 10, 50000}, {"without_factors", 1000, 1010}};
  for (const finish_case &c : table) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    cw::sieve s{2, {}};
    for (uint32_t n = c.first_n; n < c.first_n + 4; n++) s.n[1].push_back(n);
    dir.write("sieve.txt", s.abc(cw::header::general));
    const uint64_t p0 = c.first_n + 4;
    const std::string want = cw::expected_factors(s, ref::primes_between(p0, c.p1));
    const std::vector<std::string> args = {"-p", std::to_string(p0), "-P", std::to_string(c.p1), "-o", "left.txt"};
    // As in a task's slot, where the client writes its init data: then boinc_finish writes its finish file.
    dir.write("init_data.xml", "<app_init_data>\n</app_init_data>\n");
    ASSERT_TRUE(make_fifo(dir.file("boinc_finish_called")));
    const int pid = start_program(QV_MERROWIN_BIN, args, dir.path(), dir.file("run.out"));
    const process_point at = wait_opening_fifo_or_end(pid);
    kill(pid, SIGKILL);
    program_result r = end_of(pid, dir.file("run.out"));
    ASSERT_EQ(at, process_point::opening_fifo) << r.output;
    ASSERT_EQ(r.signal, SIGKILL);
    EXPECT_NE(dir.read("stderr.txt").find("called boinc_finish(0)"), std::string::npos);
    EXPECT_EQ(dir.read("checkpoint.txt").rfind("pmin=" + std::to_string(c.p1) + ",", 0), 0u) << dir.read("checkpoint.txt");
    EXPECT_EQ(dir.read("factors.txt"), want);
    const std::string left = dir.read("left.txt"), log = dir.read("merrowin.log");
    unlink(dir.file("boinc_finish_called").c_str());

    r = run_program(QV_MERROWIN_BIN, args, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.output;
    EXPECT_TRUE(has_screen_line(r.output, "The range " + std::to_string(p0) + " <= p <= " + std::to_string(c.p1) +
                                              " is complete according to `checkpoint.txt'."))
        << r.output;
    EXPECT_EQ(dir.read("merrowin.log"), log) << "sieved again";
    EXPECT_EQ(dir.read("factors.txt"), want);
    EXPECT_EQ(dir.read("left.txt"), left);
    EXPECT_FALSE(dir.exists("checkpoint.txt"));
    EXPECT_TRUE(dir.exists("boinc_finish_called"));
  }
}

}  // namespace
