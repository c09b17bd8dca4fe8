// merrowin runs as a plain command-line program: it ends through boinc_finish with status 0, appends
// "no factors" when it found none, takes its arguments from its command-line file, runs the first range of
// its work file and then removes only that line, picks the scalar path on a processor without NEON, runs the
// fast path's arithmetic that MERROWIN_ARITH names (unless an option forces a path) and refuses another, and,
// stopped by SIGTERM again and again with its ABC output file as its input, resumes each time and ends with
// exactly the factors of an uninterrupted run, its output file complete after every stop.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/run_program.h"
#include "common/cw_reference.h"
#include "e2e/screen_lines.h"

namespace {

TEST(MerrowinRun, StandaloneEndsThroughBoincFinish) {
  temp_dir dir;
  cw::sieve s = cw::every_exponent(2, 10, 40);
  dir.write("sieve.txt", s.abc(cw::header::general));
  program_result r = run_program(QV_MERROWIN_BIN, {"-p", "41", "-P", "50000"}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  EXPECT_EQ(dir.read("factors.txt"), cw::expected_factors(s, ref::primes_between(41, 50000)));
  EXPECT_NE(dir.read("stderr.txt").find("called boinc_finish(0)"), std::string::npos);
  // Without a client the library neither locks the directory nor leaves the client's finish mark.
  EXPECT_FALSE(dir.exists("boinc_lockfile"));
  EXPECT_FALSE(dir.exists("boinc_finish_called"));
  EXPECT_FALSE(dir.exists("checkpoint.txt"));
}

// After a factor line the status line follows at the next timer check: in primes/sec with -R, p/sec without.
TEST(MerrowinRun, StatusLineRateAndVerboseMessages) {
  temp_dir dir;
  dir.write("sieve.txt", cw::every_exponent(2, 10, 200).abc(cw::header::general));
  program_result r = run_program(QV_MERROWIN_BIN, {"-v", "-R", "-p", "201", "-P", "300000"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.output;
  EXPECT_NE(r.output.find(" primes/sec, "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Expecting to find factors for about "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Found factors for "), std::string::npos) << r.output;
  // Again without the factors file, which would give the range's factors back to the new start.
  std::remove(dir.file("factors.txt").c_str());
  r = run_program(QV_MERROWIN_BIN, {"-p", "201", "-P", "300000"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.output;
  EXPECT_NE(r.output.find(" p/sec, "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Expecting to find factors"), std::string::npos) << r.output;
}

TEST(MerrowinRun, NoFactorsIsWrittenOnceAndOnlyWithoutFactors) {
  temp_dir dir;
  dir.write("sieve.txt", "ABC $a*2^$a+1 // Sieved to 10\n1000\n1001\n1002\n1003\n");
  dir.write("factors.txt", "old line\n");
  cw::sieve s{2, {{}, {1000, 1001, 1002, 1003}}};
  // The widest range above the terms in which none of them has a factor.
  uint64_t top = 1100;
  while (top > 1005 && cw::expected_factors(s, ref::primes_between(1004, top)) != "no factors\n") top--;
  ASSERT_GT(top, 1009u);
  program_result r = run_program(QV_MERROWIN_BIN, {"-p", "1004", "-P", std::to_string(top)}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  EXPECT_EQ(dir.read("factors.txt"), "old line\nno factors\n");
}

TEST(MerrowinRun, ArgumentsFromTheCommandLineFile) {
  temp_dir dir;
  cw::sieve s = cw::every_exponent(3, 10, 30);
  dir.write("in.txt", s.abc(cw::header::line_sign));
  dir.write("merrowin-command-line.txt", "merrowin -i in.txt -p 31 -P 20000 -f f.txt\nmerrowin -h\n");
  program_result r = run_program(QV_MERROWIN_BIN, {}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "(Read 8 command line arguments from file `merrowin-command-line.txt').")) << r.output;
  EXPECT_EQ(dir.read("f.txt"), cw::expected_factors(s, ref::primes_between(31, 20000)));
}

// A checkpoint near the end of the range keeps the run short; the finished range's line goes, every other
// line stays, however long.
TEST(MerrowinRun, WorkFileRangeThenOnlyItsLineIsRemoved) {
  temp_dir dir;
  cw::sieve s = cw::every_exponent(2, 10, 400);
  dir.write("sieve.txt", s.abc(cw::header::general));
  std::string rest = std::string(300, '9') + " 400\n";
  for (int i = 0; i < 200; i++) rest += std::to_string(10 + i) + "," + std::to_string(11 + i) + "\n";
  dir.write("work.txt", "1-2\n" + rest);
  dir.write("checkpoint.txt", "pmin=1999000000,factor_count=0,cpu_secs=1.000,frac_done=0.999,elapsed_secs=1.000\n");
  program_result r = run_program(QV_MERROWIN_BIN, {"-q"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "Using range 1*10^9 <= p <= 2*10^9 from `work.txt'.")) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "Resuming from checkpoint pmin=1999000000 in `checkpoint.txt'.")) << r.output;
  EXPECT_EQ(dir.read("work.txt"), rest);
  EXPECT_EQ(dir.read("factors.txt"), cw::expected_factors(s, ref::primes_between(1999000000, 2000000000)));
  EXPECT_FALSE(dir.exists("checkpoint.txt"));
}

TEST(MerrowinRun, EmptyWorkFileMeansNoMoreWork) {
  temp_dir dir;
  dir.write("sieve.txt", cw::every_exponent(2, 10, 20).abc(cw::header::general));
  dir.write("work.txt", "");
  program_result r = run_program(QV_MERROWIN_BIN, {}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "No more work in `work.txt'.")) << r.output;
  EXPECT_EQ(dir.read("factors.txt"), "no factors\n");
}

TEST(MerrowinRun, ScalarPathOnAProcessorWithoutNeon) {
  // cortex-r5f has no NEON: the ARM build must choose the scalar path (natively the variable is ignored).
  temp_dir dir;
  cw::sieve s = cw::every_exponent(5, 10, 90);
  dir.write("sieve.txt", s.abc(cw::header::general));
  program_result r = run_program(QV_MERROWIN_BIN, {"-v", "-q", "-p", "91", "-P", "100000"}, dir.path(),
                                 {"QEMU_CPU=cortex-r5f"});
  ASSERT_EQ(r.exit_status, 0) << r.output;
  if (ref::on_arm) {
    EXPECT_EQ(r.output.find("NEON code path"), std::string::npos) << r.output;
  }
  EXPECT_EQ(dir.read("factors.txt"), cw::expected_factors(s, ref::primes_between(91, 100000)));
}

TEST(MerrowinRun, ArithmeticNamedByTheEnvironment) {
  struct {
    std::vector<std::string> args, env;
    const char *shown;  // the code path line's start; "" for the scalar path, which shows none
    int status;
  } cases[] = {
      {{}, {"MERROWIN_ARITH=int128"}, "Fast code path (int128), ", 0},
      {{}, {"MERROWIN_ARITH=fma"}, "Fast code path (fma), ", 0},
      {{}, {"MERROWIN_ARITH=portable"}, "", 0},
      {{"--novfp"}, {"MERROWIN_ARITH=int128"}, "", 0},
      {{"--neon"}, {"MERROWIN_ARITH=int128"}, "NEON code path, ", 0},
      {{}, {"MERROWIN_ARITH=quick"}, "ERROR: Unknown arithmetic `quick' in MERROWIN_ARITH (portable, int128, fma or avx2).",
       1},
  };
  cw::sieve s = cw::every_exponent(3, 10, 60);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.env[0] + (c.args.empty() ? "" : " " + c.args[0]));
    temp_dir dir;
    dir.write("sieve.txt", s.abc(cw::header::general));
    std::vector<std::string> args = {"-v", "-q", "-p", "61", "-P", "30000"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    program_result r = run_program(QV_MERROWIN_BIN, args, dir.path(), c.env);
    ASSERT_EQ(r.exit_status, c.status) << r.output;
    if (c.status != 0) {
      EXPECT_NE(r.output.find(c.shown), std::string::npos) << r.output;
      continue;
    }
    const size_t at = r.output.find("L1 data cache");
    ASSERT_NE(at, std::string::npos) << r.output;
    const size_t line = r.output.rfind('\n', at) + 1;  // npos + 1 = 0 on the first line
    EXPECT_EQ(r.output.substr(line, at - line), c.shown) << r.output;
    EXPECT_EQ(dir.read("factors.txt"), cw::expected_factors(s, ref::primes_between(61, 30000)));
  }
}

TEST(MerrowinRun, ShippedExampleIsAValidSieveFile) {
  const std::string example = fixture("../../examples/cullen_woodall2.abc");
  temp_dir dir;
  cw::sieve s{2, {}};
  std::ifstream in(example);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> lines = lines_of(text.str());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "ABC $a*2^$a$b // Sieved to 1000000");
  for (size_t i = 1; i < lines.size(); i++) {
    unsigned n;
    int c;
    ASSERT_EQ(sscanf(lines[i].c_str(), "%u %d", &n, &c), 2) << lines[i];
    s.n[c > 0 ? 1 : 0].push_back(n);
  }
  // Its depth is the start of the range.
  program_result r = run_program(QV_MERROWIN_BIN, {"-q", "-i", example, "-P", "1003000"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "Read 2930 terms n*2^n+/-1 from ABC file `" + example + "'.")) << r.output;
  EXPECT_EQ(dir.read("factors.txt"), cw::expected_factors(s, ref::primes_between(1000000, 1003000)));
}

std::set<std::string> terms_in_abc(const std::string &text) {
  std::set<std::string> terms;
  std::vector<std::string> lines = lines_of(text);
  for (size_t i = 1; i < lines.size(); i++) {
    unsigned n;
    int c;
    if (sscanf(lines[i].c_str(), "%u %d", &n, &c) == 2)
      terms.insert(std::to_string(n) + "*2^" + std::to_string(n) + (c < 0 ? "-1" : "+1"));
  }
  return terms;
}

// Waits (without a fixed delay) until the file holds at least `lines` lines or the process has ended.
void wait_for_lines(const temp_dir &dir, const std::string &name, size_t lines, int pid) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (lines_of(dir.read(name)).size() < lines && std::chrono::steady_clock::now() < give_up) {
    if (kill(pid, 0) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(MerrowinRun, ResumesAfterEverySigtermWithItsOutputAsInput) {
  // Natively about 2 * 12000 terms over some 40000 primes (seconds); under qemu a tenth of the terms.
  const uint32_t top = ref::on_arm ? 1200 : 12000;
  cw::sieve s = cw::every_exponent(2, 2, top);
  const uint64_t p0 = top + 1, p1 = 500000;
  const std::vector<std::string> args = {"-q", "-p", std::to_string(p0), "-P", std::to_string(p1), "-o", "sieve.txt"};
  temp_dir once;
  once.write("sieve.txt", s.abc(cw::header::general));
  program_result whole = run_program(QV_MERROWIN_BIN, args, once.path());
  ASSERT_EQ(whole.exit_status, 0) << whole.output;
  const std::string want = once.read("factors.txt");
  const size_t total = lines_of(want).size();
  ASSERT_GT(total, 100u);

  std::set<std::string> all_terms;
  for (int i = 0; i < 2; i++)
    for (uint32_t n : s.n[i]) all_terms.insert(s.term(i, n));
  temp_dir dir;
  dir.write("sieve.txt", s.abc(cw::header::general));
  int stops = 0;
  for (double share : {0.3, 0.5, 0.7, 0.85, 0.95}) {
    const std::string out = dir.file("out" + std::to_string(stops) + ".txt");
    int pid = start_program(QV_MERROWIN_BIN, args, dir.path(), out);
    wait_for_lines(dir, "factors.txt", static_cast<size_t>(share * total), pid);
    kill(pid, SIGTERM);
    program_result r = wait_program(pid, out);
    if (r.exit_status == 0) break;  // it finished first
    ASSERT_EQ(r.signal, SIGTERM) << r.output;
    stops++;
    ASSERT_TRUE(dir.exists("checkpoint.txt"));
    // The output file, which is also the next input, holds exactly the terms without a factor so far.
    std::set<std::string> left = all_terms;
    for (const std::string &line : lines_of(dir.read("factors.txt"))) left.erase(line.substr(line.find("| ") + 2));
    EXPECT_EQ(terms_in_abc(dir.read("sieve.txt")), left);
    EXPECT_EQ(lines_of(dir.read("sieve.txt"))[0].rfind("ABC $a*2^$a$b // Sieved to ", 0), 0u);
  }
  if (dir.exists("checkpoint.txt")) {
    program_result r = run_program(QV_MERROWIN_BIN, args, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.output;
    EXPECT_NE(r.output.find("Resuming from checkpoint"), std::string::npos) << r.output;
  }
  EXPECT_GE(stops, 2);
  EXPECT_EQ(dir.read("factors.txt"), want);
  EXPECT_EQ(dir.read("sieve.txt"), once.read("sieve.txt"));
  EXPECT_FALSE(dir.exists("checkpoint.txt"));
  EXPECT_FALSE(dir.exists("sieve.txt.tmp"));
}

}  // namespace
