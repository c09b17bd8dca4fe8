// Work-file mode of the real program: ranges taken line by line into per-range factors files, each finished
// line removed, stops by SIGTERM resumed from the checkpoint, and the outcomes that end the mode.
//
// A work range spans at least 10^9, too long to sieve whole in a test. Each range is therefore entered at a
// planted checkpoint a few million below its end, and the sieve holds terms built (here, by direct modular
// arithmetic) to have one prime factor early and one late in each of those tails.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "e2e/fifo_gate.h"
#include "e2e/screen_lines.h"
#include "common/small_sieve.h"

namespace {

const uint64_t tail = slow_build() ? 2000000 : 4000000;  // the part of each range that is sieved
const uint64_t unit = 1000000000ULL;

// The ranges 5-6, 6-7 and 7-8; in range i an early and a late factor.
struct work_sieve {
  std::vector<early_and_late> ranges;
  work_sieve() {
    for (int i = 0; i < 3; i++) {
      uint64_t end = (6 + i) * unit;
      ranges.emplace_back(end - tail, end, 1000 + 97 * (2 * i), 1000 + 97 * (2 * i + 1));
    }
  }
  std::string abcd() const {
    std::vector<term> terms;
    for (const auto &r : ranges) terms.insert(terms.end(), {r.early_term, r.late_term});
    return abcd_singles(terms);
  }
  std::string factors_of_range(int i) const { return ranges[i].early() + "\n" + ranges[i].late() + "\n"; }
};

const work_sieve &sieve() {
  static work_sieve s;
  return s;
}

uint64_t range_end(int i) { return (6 + i) * unit; }

void plant_checkpoint(const temp_dir &dir, uint64_t pmin, const std::string &name = "checkpoint.txt") {
  dir.write(name, "pmin=" + std::to_string(pmin) + ",factor_count=0,cpu_secs=0.000,frac_done=0.000000,elapsed_secs=0.000\n");
}

struct checkpoint_line {
  unsigned long long pmin = 0;
  unsigned factor_count = 0;
  std::string frac_done;
};

checkpoint_line read_checkpoint(const temp_dir &dir) {
  checkpoint_line c;
  char frac[32] = "";
  sscanf(dir.read("checkpoint.txt").c_str(), "pmin=%llu,factor_count=%u,cpu_secs=%*f,frac_done=%31[0-9.]", &c.pmin,
         &c.factor_count, frac);
  c.frac_done = frac;
  return c;
}

// frac_done as the checkpoint writes it: the share of the whole range i (not of what this run sieved) below p.
std::string fraction_done(int i, uint64_t p) {
  char text[32];
  snprintf(text, sizeof text, "%f", static_cast<double>(p - (range_end(i) - unit)) / static_cast<double>(unit));
  return text;
}

const std::vector<std::string> sieve_args = {"-x", "-i", "sieve.txt"};

temp_dir *new_sieve_dir() {
  auto *dir = new temp_dir;
  dir->write("sieve.txt", sieve().abcd());
  return dir;
}

// Starts the program on the work file and stops it by SIGTERM once when() holds: a range's start, after which
// the stop may come anywhere in the minutes its 10^9 take.
void run_and_stop(const temp_dir &dir, const std::function<bool()> &when) {
  std::string out = dir.file("run.out");
  int pid = start_program(QV_QUORVEL_BIN, sieve_args, dir.path(), out);
  bool reached = eventually(when);
  kill(pid, SIGTERM);
  program_result r = wait_program(pid, out);
  ASSERT_TRUE(reached) << r.output;
  ASSERT_EQ(r.signal, SIGTERM) << r.output;
}

bool log_has(const temp_dir &dir, const std::string &text) { return dir.read("quorvel.log").find(text) != std::string::npos; }

std::string started_range(int i) {
  return std::to_string(range_end(i) - unit) + " <= p <= " + std::to_string(range_end(i));
}

}  // namespace

TEST(WorkFile, RangesGiveTheFactorsOfExplicitRunsAndSurviveStops) {
  // The reference: each range as an explicit run from the same checkpoint; it finds just the planted factors.
  for (int i = 0; i < 3; i++) {
    std::unique_ptr<temp_dir> dir(new_sieve_dir());
    plant_checkpoint(*dir, range_end(i) - tail);
    std::vector<std::string> args = sieve_args;
    args.insert(args.end(), {"-p", std::to_string(range_end(i) - unit), "-P", std::to_string(range_end(i))});
    program_result r = run_program(QV_QUORVEL_BIN, args, dir->path());
    ASSERT_EQ(r.exit_status, 0) << r.output;
    ASSERT_EQ(dir->read("factors.txt"), sieve().factors_of_range(i));
  }

  std::unique_ptr<temp_dir> dir(new_sieve_dir());
  const temp_dir &d = *dir;
  d.write("qv5work.txt", "5 6\n6,7\n\n7 - 8\n");
  plant_checkpoint(d, range_end(0) - tail);
  // The first range is finished and its line removed; stop as soon as the second starts. Its checkpoint
  // counts no factor of the first range.
  run_and_stop(d, [&] { return log_has(d, started_range(1)); });
  EXPECT_EQ(d.read("factors5.txt"), sieve().factors_of_range(0));
  EXPECT_EQ(d.read("qv5work.txt"), "6,7\n\n7 - 8\n");
  checkpoint_line c = read_checkpoint(d);
  EXPECT_GE(c.pmin, range_end(1) - unit);
  EXPECT_LT(c.pmin, range_end(1) - tail);
  EXPECT_EQ(c.factor_count, 0u);
  EXPECT_EQ(c.frac_done, fraction_done(1, c.pmin));

  // In the middle of the second range's tail: after its early factor, before its late one. The run is held
  // there: the factors file and the log are named pipes, and with --log-factors each factor goes to the one
  // and then to the other, so that letting one line through each in turn (the log's first is the start of
  // the run) leads the run to its early factor and holds it in that factor's log line. Stopped there, the run
  // stops before its next prime. Resumed from the checkpoint, it still counts its fraction done from the
  // range's start.
  plant_checkpoint(d, range_end(1) - tail);
  {
    const std::string log_before = d.read("quorvel.log");
    fifo_gate log(d, "quorvel.log"), factors(d, "factors6.txt");
    std::vector<std::string> args = sieve_args;
    args.push_back("--log-factors");
    std::string out = d.file("run.out");
    int pid = start_program(QV_QUORVEL_BIN, args, d.path(), out);
    bool held = log.pass_one() && factors.pass_one();
    kill(pid, SIGTERM);
    log.open_wide();
    program_result r = wait_program(pid, out);
    ASSERT_TRUE(held) << r.output;
    ASSERT_EQ(r.signal, SIGTERM) << r.output;
    EXPECT_EQ(factors.text(), sieve().ranges[1].early() + "\n");
    EXPECT_NE(log.text().find(" " + sieve().ranges[1].early() + "\n"), std::string::npos) << log.text();
    factors.settle();
    log.settle(log_before);
  }
  EXPECT_EQ(d.read("qv5work.txt"), "6,7\n\n7 - 8\n");
  c = read_checkpoint(d);
  EXPECT_EQ(c.pmin, prime_above(sieve().ranges[1].early_p));
  EXPECT_EQ(c.factor_count, 1u);
  EXPECT_EQ(c.frac_done, fraction_done(1, c.pmin));

  // Resumed there, the second range ends; stop as the third starts, whose checkpoint again counts none.
  run_and_stop(d, [&] { return log_has(d, started_range(2)); });
  EXPECT_EQ(d.read("factors6.txt"), sieve().factors_of_range(1));
  EXPECT_EQ(d.read("qv5work.txt"), "\n7 - 8\n");
  EXPECT_EQ(read_checkpoint(d).factor_count, 0u);

  plant_checkpoint(d, range_end(2) - tail);
  program_result r = run_program(QV_QUORVEL_BIN, sieve_args, d.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "No more work in `qv5work.txt'.")) << r.output;
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(d.read("factors" + std::to_string(5 + i) + ".txt"), sieve().factors_of_range(i)) << "range " << i;
  EXPECT_EQ(d.read("qv5work.txt"), "");
  EXPECT_FALSE(d.exists("checkpoint.txt"));
  for (const auto &entry : std::filesystem::directory_iterator(d.path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();

  r = run_program(QV_QUORVEL_BIN, sieve_args, d.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "No more work in `qv5work.txt'.")) << r.output;

}

// A range that ends incomplete (a child process failed) keeps its line, and its checkpoint resumes it at the
// next start. Child 1 is stopped before it takes any work (the parent waits in its first log line then), so
// child 0 sieves the whole range; once child 0 has taken its stop batch and ended, child 1 is killed.
TEST(WorkFile, AnIncompleteRangeKeepsItsLine) {
  std::unique_ptr<temp_dir> dir(new_sieve_dir());
  const temp_dir &d = *dir;
  d.write("qv5work.txt", "5 6\n");
  const uint64_t resumed_at = range_end(0) - tail;
  plant_checkpoint(d, resumed_at);
  std::vector<std::string> args = {"-v", "-t", "2"};
  args.insert(args.end(), sieve_args.begin(), sieve_args.end());
  std::string out = d.file("run.out");
  program_result r;
  {
    fifo_gate gate(d, "quorvel.log");
    int pid = start_program(QV_QUORVEL_BIN, args, d.path(), out);
    int child0 = 0, child1 = 0;
    bool held = eventually([&] {
      std::string text = d.read("run.out");
      child0 = child_pid(text, 0);
      child1 = child_pid(text, 1);
      return child1 > 0;
    });
    if (held) kill(child1, SIGSTOP);
    gate.open_wide();
    held = held && eventually([&] { return has_ended(child0); });
    if (child1 > 0) kill(child1, SIGKILL);
    r = wait_program(pid, out);
    ASSERT_TRUE(held) << r.output;
    EXPECT_NE(gate.text().find("stopped: at p=" + std::to_string(resumed_at) + " because range is incomplete."),
              std::string::npos)
        << gate.text();
  }
  EXPECT_EQ(r.exit_status, 1) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "WARNING: Child thread 1 failed to finish, status=9, last p=" +
                                            std::to_string(resumed_at)))
      << r.output;
  EXPECT_EQ(d.read("qv5work.txt"), "5 6\n");
  EXPECT_EQ(read_checkpoint(d).pmin, resumed_at);

  r = run_program(QV_QUORVEL_BIN, sieve_args, d.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "Resuming from checkpoint pmin=" + std::to_string(resumed_at) +
                                            " in `checkpoint.txt'."))
      << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "No more work in `qv5work.txt'.")) << r.output;
  EXPECT_EQ(d.read("qv5work.txt"), "");
  EXPECT_FALSE(d.exists("checkpoint.txt"));
  std::vector<std::string> lines = lines_of(d.read("factors5.txt"));
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()),
            (std::set<std::string>{sieve().ranges[0].early(), sieve().ranges[0].late()}));
}

TEST(WorkFile, FactorsFileFollowsUidAndFactorsOption) {
  struct {
    std::vector<std::string> args;
    const char *work, *checkpoint, *factors, *not_made;
  } cases[] = {
      {{"-u", "w7"}, "qv5work-w7.txt", "checkpoint-w7.txt", "factors5-w7.txt", "factors5.txt"},
      {{"-f", "mine.txt"}, "qv5work.txt", "checkpoint.txt", "mine.txt", "factors5.txt"},
  };
  for (const auto &c : cases) {
    std::unique_ptr<temp_dir> dir(new_sieve_dir());
    dir->write(c.work, "5 6\n");
    plant_checkpoint(*dir, range_end(0) - tail, c.checkpoint);
    std::vector<std::string> args = sieve_args;
    args.insert(args.end(), c.args.begin(), c.args.end());
    program_result r = run_program(QV_QUORVEL_BIN, args, dir->path());
    EXPECT_EQ(r.exit_status, 0) << r.output;
    EXPECT_TRUE(has_screen_line(r.output, std::string("No more work in `") + c.work + "'.")) << r.output;
    EXPECT_EQ(dir->read(c.factors), sieve().factors_of_range(0)) << c.factors;
    EXPECT_FALSE(dir->exists(c.not_made));
    EXPECT_EQ(dir->read(c.work), "");
  }
}

TEST(WorkFile, OutcomesThatEndTheMode) {
  // k_max of the sieve is above 10^9, so a range 0 1 moves its start past its end.
  std::string k_max_plus_1;
  uint64_t k_max = 0;
  for (const auto &r : sieve().ranges)
    for (const term &t : {r.early_term, r.late_term}) k_max = t.k > k_max ? t.k : k_max;
  k_max_plus_1 = std::to_string(k_max + 1);
  struct {
    const char *work;  // nullptr: no work file
    int status;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 0, {"No more work in `qv5work.txt'."}},
      {"\n\n  \n", 0, {"No more work in `qv5work.txt'."}},
      {nullptr, 1, {"ERROR: Failed to open input file `qv5work.txt'."}},
      {"0 1\n2 3\n",
       1,
       {"WARNING: Range start 0 too low in `qv5work.txt'.", "WARNING: Starting sieve at p=" + k_max_plus_1 + ".",
        "ERROR: Range end 1 too low in `qv5work.txt'."}},
  };
  for (const auto &c : cases) {
    std::unique_ptr<temp_dir> dir(new_sieve_dir());
    if (c.work != nullptr) dir->write("qv5work.txt", c.work);
    program_result r = run_program(QV_QUORVEL_BIN, sieve_args, dir->path());
    EXPECT_EQ(r.exit_status, c.status) << r.output;
    for (const auto &line : c.lines) EXPECT_TRUE(has_screen_line(r.output, line)) << line << "\n" << r.output;
    if (c.work != nullptr) {
      EXPECT_EQ(dir->read("qv5work.txt"), c.work);
    }
  }
}
