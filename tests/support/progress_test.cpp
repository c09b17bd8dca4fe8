// Run control: timers, the event service (reports, saves, stops), the status line's fields, the start and
// stop messages, and where the program-specific hooks are called.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "common/capture.h"
#include "common/run_program.h"
#include "support/checkpoint.h"
#include "support/clock.h"
#include "support/events.h"
#include "support/output.h"
#include "support/prime_sieve.h"
#include "support/program.h"
#include "support/progress.h"
#include "support/settings.h"

namespace {

// One status line as printed, without the covering spaces and the carriage return.
std::string status_of(uint64_t p, uint32_t rate, uint32_t primes_rate = 0) {
  // With nothing pending the line gets no covering spaces, so callers can compare the text
  // exactly. The second reset keeps this line from affecting later output.
  pending_length = 0;
  std::string out = captured([&] { status_line(p, rate, primes_rate); });
  pending_length = 0;
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
}

unsigned long long checkpoint_p(const temp_dir &dir) {
  unsigned long long p = 0;
  // Gives 0 when the text does not begin with a pmin entry; the tests use p values above 0, so 0
  // cannot be mistaken for a saved position.
  return sscanf(dir.read("checkpoint.txt").c_str(), "pmin=%llu", &p) == 1 ? p : 0;
}

// Used with regex_match, which must cover the whole line: the date has to be the last field, as in
// ", ETA 05 Mar 14:30", and an empty estimate does not match.
const std::regex eta_field(".*, ETA [0-9]{2} [A-Z][a-z]{2} [0-9]{2}:[0-9]{2}");

// The run control works on globals, so the fixture gives each test the same range, counts and
// program, with files in a fresh directory. The two path strings are members because the global
// file names point into them; TearDown lets go of those pointers before the members are destroyed.
class Progress : public testing::Test {
 protected:
  void SetUp() override {
    checkpoint_path = dir.file("checkpoint.txt");
    log_path = dir.file("test.log");
    checkpoint_file_name = checkpoint_path.c_str();
    log_file_name = log_path.c_str();
    // The range is 1000000000 wide, which makes the percentages easy to check: p=1500000000 is
    // 50.0% and p=1250000000 is 25.0%.
    range_start = p_min = 1000000000;
    p_max = 2000000000;
    factor_count = 0;
    term_count = 1000;
    n_min = 10;
    n_max = 20;
    save_period = 300;
    verbose_opt = 0;
    progress_hooks = {};
    set_program(quorvel_program);
    // Events are global flags too; taking each kind once drops requests that an earlier test left
    // pending.
    for (int e = 0; e < EV_KINDS; e++) take_event(static_cast<event_kind>(e));
  }
  void TearDown() override {
    checkpoint_file_name = "checkpoint.txt";
    log_file_name = nullptr;
    progress_hooks = {};
    set_program(quorvel_program);
    pending_length = 0;
  }
  // The log lines without their time stamps.
  std::vector<std::string> log_messages() {
    std::vector<std::string> out;
    for (const std::string &line : lines_of(dir.read("test.log"))) {
      // The time stamp is cut off by looking for the text that starts a known message. A line with
      // none of the three is kept whole, so an unexpected message still shows up in a comparison.
      size_t at = line.find("quorvel ");
      if (at == std::string::npos) at = line.find("merrowin ");
      if (at == std::string::npos) at = line.find("Found ");
      out.push_back(at == std::string::npos ? line : line.substr(at));
    }
    return out;
  }
  temp_dir dir;
  std::string checkpoint_path, log_path;
};

}  // namespace

TEST_F(Progress, ReportsInTheSameMillisecondPrintNothingAndKeepTheRateBase) {
  bool same_ms = false;
  // An attempt counts only if the clock reads the same before and after it. Otherwise a
  // millisecond may have passed between the reports and a line could rightly be printed, so the
  // attempt is repeated, up to 200 times.
  for (int attempt = 0; attempt < 200 && !same_ms; attempt++) {
    uint32_t before = clock_ms();
    std::string out = captured([] {
      raise_event(EV_RESTART);
      raise_event(EV_REPORT);
      process_events(1000000000);
      raise_event(EV_REPORT);
      process_events(1000004000);
    });
    if (clock_ms() != before) continue;
    same_ms = true;
    EXPECT_EQ(out, "");
  }
  ASSERT_TRUE(same_ms) << "no attempt stayed within one millisecond";
  usleep(20000);
  // From the base at 1000000000, not at 1000004000: 4000 p in 20 ms or a little more.
  raise_event(EV_REPORT);
  std::string line = captured([] { process_events(1000004000); });
  std::smatch m;
  ASSERT_TRUE(std::regex_search(line, m, std::regex("^p=1000004000, ([0-9]+) p/sec, 0 factors, 0\\.0% done, ")))
      << line;
  uint64_t rate = std::stoull(m[1]);
  EXPECT_GT(rate, 0u);
  // At least 20 ms have passed since the base, so 4000 p give at most 4000 * 1000 / 20 = 200000
  // p/sec. Had the silent report moved the base to 1000004000, the rate would be 0 and the check
  // above would fail.
  EXPECT_LE(rate, 4000u * 1000 / 20);
  // Now the base has moved on.
  usleep(20000);
  raise_event(EV_REPORT);
  // The p is the same as in the last printed report, so a rate of 0 shows that this report did
  // become the new base.
  EXPECT_NE(captured([] { process_events(1000004000); }).find("p=1000004000, 0 p/sec"), std::string::npos);
}

TEST_F(Progress, StatusLineFieldsAndTheAlternatingLastField) {
  captured([] { sieve_started(); });
  for (int i = 0; i < 3; i++) {
    // While no factor is found there is no sec/factor to show, so the last field does not
    // alternate and all three lines end in the ETA.
    std::string line = status_of(1500000000, 1000);
    EXPECT_TRUE(std::regex_match(line, std::regex("p=1500000000, 1000 p/sec, 0 factors, 50\\.0% done, ETA .*")));
    EXPECT_TRUE(std::regex_match(line, eta_field)) << line;
  }
  factor_count = 2;
  std::vector<std::string> lines;
  for (int i = 0; i < 4; i++) lines.push_back(status_of(1500000000, 1000));
  // 500000000 p done at 1000 p/sec make 500000 seconds, and shared between 2 factors that is
  // 250000 sec/factor.
  const std::string per_factor = "p=1500000000, 1000 p/sec, 2 factors, 50.0% done, 250000 sec/factor";
  // Which of the two fields comes first depends on the status lines printed before, so the first
  // line decides and the other three must alternate from there.
  int first = lines[0] == per_factor ? 0 : 1;
  for (int i = 0; i < 4; i++) {
    if (i % 2 == first) {
      EXPECT_EQ(lines[i], per_factor);
    } else {
      EXPECT_TRUE(std::regex_match(lines[i], eta_field)) << lines[i];
    }
  }
  // Without a rate there is no sec/factor field.
  for (int i = 0; i < 2; i++) EXPECT_TRUE(std::regex_match(status_of(1500000000, 0), eta_field));
  factor_count = 1;
  EXPECT_NE(status_of(1250000000, 5).find(", 1 factor, 25.0% done, "), std::string::npos);
}

TEST_F(Progress, EtaThatTheCalendarCannotHoldIsEmpty) {
  range_start = p_min = 1;
  p_max = (1ULL << 56) - 1;
  captured([] { sieve_started(); });
  EXPECT_EQ(status_of(1, 7), "p=1, 7 p/sec, 0 factors, 0.0% done, ");  // nothing done: no estimate
  // The wait gives the estimate something to work with: about 1.1 seconds for one p out of 2^56
  // puts the end some 2.5 billion years away. The field must then stay empty, just as it does with
  // no progress.
  usleep(1100000);
  // One second for 1/2^56 of the range: billions of years ahead.
  EXPECT_EQ(status_of(2, 7), "p=2, 7 p/sec, 0 factors, 0.0% done, ");
}

TEST_F(Progress, MerrowinStatusLineWithPrimesRateAndFractionHook) {
  set_program(merrowin_program);
  // Being static, the variable can be used by a lambda without captures. It starts at -1, outside
  // the range of a fraction, so the check below also shows that the hook was called.
  static double fraction = -1;
  progress_hooks.fraction_done = [](double f) { fraction = f; };
  progress_hooks.primes_rate = true;
  // rfind with position 0 tests for a prefix, which leaves out the changing ETA. The hook flag
  // selects the rate: 33 primes/sec here, 1000 p/sec once it is cleared.
  EXPECT_EQ(status_of(1750000000, 1000, 33).rfind("p=1750000000, 33 primes/sec, 0 factors, 75.0% done, ", 0), 0u);
  EXPECT_DOUBLE_EQ(fraction, 0.75);
  progress_hooks.primes_rate = false;
  EXPECT_EQ(status_of(1750000000, 1000, 33).rfind("p=1750000000, 1000 p/sec, 0 factors, 75.0% done, ", 0), 0u);
}

TEST_F(Progress, TimersRaiseSaveAndReportEvents) {
  process_events(1100000000);
  raise_event(EV_RESTART);
  process_events(1100000000);
  check_timers();
  // Straight after a restart, with save_period at 300, neither timer is due yet.
  EXPECT_FALSE(take_event(EV_SAVE));
  EXPECT_FALSE(take_event(EV_REPORT));
  // A factor brings the next status line forward.
  raise_event(EV_FACTOR);
  process_events(1100000000);
  check_timers();
  EXPECT_TRUE(take_event(EV_REPORT));

  // save_period 0: every batch saves.
  save_period = 0;
  raise_event(EV_RESTART);
  process_events(1100000000);
  for (int batch = 0; batch < 3; batch++) {
    check_timers();
    // Taking the event also clears it, so the next batch passes only if check_timers raises a new
    // one.
    EXPECT_TRUE(take_event(EV_SAVE)) << batch;
  }
  check_timers();
  process_events(1200000000);
  // This time the event is left for process_events, which saves the p it was called with.
  EXPECT_EQ(checkpoint_p(dir), 1200000000u);
}

TEST_F(Progress, StartMessages) {
  // The estimate is term_count * (1 - log(p_min) / log(p_max)), here about 32.4 of the 1000 terms.
  // It is computed again in the test so that the printed figure is checked against the formula.
  const double expected = 1000 * (1 - std::log(1e9) / std::log(2e9));
  char figure[32];
  snprintf(figure, sizeof figure, "%.2f", expected);
  const std::string started = "started: 10 <= n <= 20, 1000000000 <= p <= 2000000000";
  std::string out = captured([] { sieve_started(); });
  EXPECT_EQ(out, "Expecting to find factors for about " + std::string(figure) + " terms in this range.\nquorvel 1.8.11 " +
                     started + "\n");
  set_program(merrowin_program);
  EXPECT_EQ(captured([] { sieve_started(); }), "merrowin 1.3.8 " + started + "\n");
  verbose_opt = 1;
  EXPECT_EQ(captured([] { sieve_started(); }),
            "Expecting to find factors for about " + std::string(figure) + " terms.\nmerrowin 1.3.8 " + started + "\n");
  // Three starts leave three log lines: the "Expecting" lines go to the screen and not to the log.
  EXPECT_EQ(log_messages(), (std::vector<std::string>{"quorvel 1.8.11 " + started, "merrowin 1.3.8 " + started,
                                                      "merrowin 1.3.8 " + started}));
}

TEST_F(Progress, StopsWriteOrRemoveTheCheckpoint) {
  // The finished flag decides about the checkpoint, not p: the first two cases stop at the same p,
  // yet one removes the file and the other writes it.
  const struct {
    const char *reason;
    uint64_t p;
    bool finished;
    bool checkpoint_left;
  } cases[] = {
      {"range is complete", 2000000000, true, false},
      // A stop just before a last prime equal to p_max is not the end of the range.
      {"SIGTERM was received", 2000000000, false, true},
      {"range is incomplete", 1600000000, false, true},
  };
  for (const auto &c : cases) {
    // Without this the log would keep the lines of the previous case, and the count of two below
    // would fail.
    remove(log_path.c_str());
    dir.write("checkpoint.txt", "pmin=1100000000\n");
    factor_count = 1;
    set_elapsed_seconds(12);
    std::string out = captured([&] { sieve_stopped(c.reason, c.p, c.finished); });
    char found[128];
    // The doubled percent sign survives as "%03d", which makes the result a pattern for sscanf:
    // the clock runs on after it is set to 12 seconds, so the milliseconds cannot be known in
    // advance. The expected figure uses the p reached, not p_max: about 22.2 terms for the stop at
    // 1600000000.
    snprintf(found, sizeof found, "Found factors for 1 term in 12.%%03d sec. (expected about %.2f)",
             1000 * (1 - std::log(1e9) / std::log(static_cast<double>(c.p))));
    std::string stopped = "quorvel 1.8.11 stopped: at p=" + std::to_string(c.p) + " because " + c.reason + ".";
    std::vector<std::string> log = log_messages();
    ASSERT_EQ(log.size(), 2u) << c.reason;
    EXPECT_EQ(log[0], stopped);
    int ms = -1;
    EXPECT_EQ(sscanf(log[1].c_str(), found, &ms), 1) << log[1];
    EXPECT_EQ(out, stopped + "\n" + log[1] + "\n");
    EXPECT_EQ(dir.exists("checkpoint.txt"), c.checkpoint_left) << c.reason;
    if (c.checkpoint_left) {
      EXPECT_EQ(checkpoint_p(dir), c.p);
    }
    // The next range counts its time from zero.
    EXPECT_LT(elapsed_seconds(), 1.0);
  }
}

// merrowin: the end of the range replaces the checkpoint by its done record; a stop before the end still
// writes a checkpoint.
TEST_F(Progress, WithDoneRecordsTheRangesEndLeavesOne) {
  progress_hooks.done_record = true;
  dir.write("checkpoint.txt", "pmin=1100000000\n");
  captured([] { sieve_stopped("SIGTERM was received", 1300000000, false); });
  EXPECT_EQ(checkpoint_p(dir), 1300000000u);
  // An ordinary checkpoint for the same range must not pass for a done record, or an interrupted
  // range would count as complete.
  EXPECT_FALSE(load_range_done(range_start, p_max));
  captured([] { sieve_stopped("range is complete", 2000000000, true); });
  EXPECT_TRUE(load_range_done(range_start, p_max)) << dir.read("checkpoint.txt");
}

TEST_F(Progress, SobistratorHooksComeBeforeTheCheckpoint) {
  static std::vector<std::string> calls;
  static const temp_dir *where;
  calls.clear();
  where = &dir;
  // Both hooks note the state of the checkpoint file at the moment they run, which is how the test
  // sees the order. "progress 1300000000 @1100000000" means that the file still held the old p
  // when the new one was reported.
  set_sobistrator_hooks(
      [](uint64_t p) { calls.push_back("progress " + std::to_string(p) + " @" + std::to_string(checkpoint_p(*where))); },
      [] { calls.push_back(std::string("done, checkpoint ") + (where->exists("checkpoint.txt") ? "there" : "gone")); });
  dir.write("checkpoint.txt", "pmin=1100000000\n");
  raise_event(EV_SAVE);
  process_events(1300000000);
  EXPECT_EQ(checkpoint_p(dir), 1300000000u);
  captured([] { sieve_stopped("SIGINT was received", 1400000000, false); });
  EXPECT_EQ(checkpoint_p(dir), 1400000000u);
  captured([] { sieve_stopped("range is complete", 2000000000, true); });
  // The last entry shows the same order at the end of the range: the done hook runs while the
  // checkpoint of the previous stop is still there.
  EXPECT_EQ(calls, (std::vector<std::string>{"progress 1300000000 @1100000000", "progress 1400000000 @1300000000",
                                             "done, checkpoint there"}));
}

TEST_F(Progress, MerrowinSavesOnlyWhenTheClientAsks) {
  set_program(merrowin_program);
  static bool due = false;
  static std::vector<std::string> calls;
  static const temp_dir *where;
  calls.clear();
  where = &dir;
  progress_hooks.checkpoint_due = [] { return due; };
  progress_hooks.checkpoint_written = [](uint64_t p) {
    // Here the order is the reverse of the progress hook above: the file already holds the new p
    // when the hook runs, so both numbers in the entry are equal.
    calls.push_back("written " + std::to_string(p) + " @" + std::to_string(checkpoint_p(*where)));
  };
  progress_hooks.stop_output = [](uint64_t p) { calls.push_back("output " + std::to_string(p)); };
  raise_event(EV_SAVE);
  process_events(1300000000);
  // The event alone is not enough: checkpoint_due answers false, so no file appears. The same
  // event writes one as soon as the answer is true.
  EXPECT_FALSE(dir.exists("checkpoint.txt"));
  due = true;
  raise_event(EV_SAVE);
  process_events(1400000000);
  EXPECT_EQ(checkpoint_p(dir), 1400000000u);
  // merrowin's "Found factors" line is logged, and shown only with -v.
  std::string out = captured([] { sieve_stopped("SIGHUP was received", 1500000000, false); });
  EXPECT_EQ(out, "merrowin 1.3.8 stopped: at p=1500000000 because SIGHUP was received.\n");
  EXPECT_EQ(log_messages().back().rfind("Found factors for 0 terms in ", 0), 0u);
  // The first, refused save leaves no entry. The stop calls stop_output with its own p, and does
  // not call checkpoint_written although due is still true.
  EXPECT_EQ(calls, (std::vector<std::string>{"written 1400000000 @1400000000", "output 1500000000"}));
}

// Stops end the process; each case runs in a child of the test.
namespace {
// volatile sig_atomic_t is the type that a signal handler may portably write while the interrupted
// code reads it.
volatile sig_atomic_t own_handler_ran = 0;
void own_handler(int) { own_handler_ran = 1; }
}  // namespace

TEST_F(Progress, SignalStopEndsTheProcessByThatSignal) {
  const std::string line = "quorvel 1\\.8\\.11 stopped: at p=1300000000 because SIGTERM was received\\.";
  // EXPECT_EXIT runs the block in a child and matches its standard error, so dup2 sends standard
  // output there as well. The _exit(3) is reached only if the stop fails to end the process, and
  // then the test fails.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        raise_event(EV_INIT);
        process_events(1200000000);
        raise_event(EV_SIGHUP);
        raise_event(EV_SIGTERM);  // served first
        process_events(1300000000);
        _exit(3);
      },
      testing::KilledBySignal(SIGTERM), line);
  // The file remains after the child's death, so the parent can check that the checkpoint was
  // written before the signal ended the process.
  EXPECT_EQ(checkpoint_p(dir), 1300000000u);
}

// own_handler must be installed before EV_INIT is served, since that is when the handlers found
// are remembered. Exit status 0 needs both proofs: the flag set by own_handler and a checkpoint at
// 1300000000.
TEST_F(Progress, MerrowinStopRestoresTheRememberedHandler) {
  // The handler found at start runs on the re-raised signal; the process survives and goes on serving.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        set_program(merrowin_program);
        signal(SIGTERM, own_handler);
        raise_event(EV_INIT);
        process_events(1200000000);
        raise_event(EV_SIGTERM);
        raise_event(EV_SAVE);
        process_events(1300000000);
        _exit(own_handler_ran && checkpoint_p(dir) == 1300000000u ? 0 : 3);
      },
      testing::ExitedWithCode(0), "merrowin 1\\.3\\.8 stopped: at p=1300000000 because SIGTERM was received\\.");
}

// SIGHUP is set to ignored before EV_INIT, as nohup does it. The child then sends itself a SIGHUP,
// which must raise no event. SIGTERM, left as it was, must have been given handle_signal, with
// SA_RESTART so that interrupted system calls resume.
TEST_F(Progress, IgnoredSignalStaysIgnored) {
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        raise_event(EV_INIT);
        process_events(1200000000);
        struct sigaction now = {};
        sigaction(SIGHUP, nullptr, &now);
        kill(getpid(), SIGHUP);
        sigaction(SIGTERM, nullptr, &now);
        bool term_ours = now.sa_handler == handle_signal && (now.sa_flags & SA_RESTART) != 0;
        sigaction(SIGHUP, nullptr, &now);
        _exit(now.sa_handler == SIG_IGN && term_ours && !take_event(EV_SIGHUP) ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

// SIGCHLD is ignored by default, so raising it again would not end the process as SIGTERM does;
// this stop exits with status 1 instead.
TEST_F(Progress, ChildEndStopsWithExitStatusOne) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        raise_event(EV_SIGCHLD);
        process_events(1300000000);
        _exit(3);
      },
      testing::ExitedWithCode(1), "stopped: at p=1300000000 because SIGCHLD was received\\.");
  // Despite the failure status the position is saved, so the work up to this p is kept.
  EXPECT_EQ(checkpoint_p(dir), 1300000000u);
}
