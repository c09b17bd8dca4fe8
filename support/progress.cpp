// Run control: timers that raise the report and save events, the service of pending events between primes,
// the status line with its rate, progress and ETA or seconds per factor, and the start and stop messages.
// Signal handlers only set flags (events.h); everything here runs in the main flow.
#include "support/progress.h"

#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "support/checkpoint.h"
#include "support/clock.h"
#include "support/events.h"
#include "support/output.h"
#include "support/prime_sieve.h"
#include "support/program.h"
#include "support/settings.h"

run_hooks progress_hooks = {};

namespace {

using ull = unsigned long long;

constexpr time_t report_period = 60;

time_t next_save = 0, next_report = 0;
uint64_t rate_p = 0;        // p at the last status line
uint32_t rate_ms = 0;       // clock_ms() at the last status line
uint64_t rate_primes = 0;   // primes_count at the last status line
time_t run_start_time = 0;  // base of the ETA
int status_toggle = 0;      // chooses the last field of the status line

// The signals that stop a run, with the disposition each had before ours (restored at a stop by merrowin).
struct stop_signal {
  int sig;
  event_kind event;
  const char *reason;
  struct sigaction previous;
};
stop_signal stop_signals[] = {
    {SIGTERM, EV_SIGTERM, "SIGTERM was received", {}},
    {SIGINT, EV_SIGINT, "SIGINT was received", {}},
    {SIGHUP, EV_SIGHUP, "SIGHUP was received", {}},
    {SIGPIPE, EV_SIGPIPE, "SIGPIPE was received", {}},
};

bool install(int sig, struct sigaction *previous) {
  struct sigaction old = {};
  if (sigaction(sig, nullptr, &old) != 0) return false;
  if (previous != nullptr) *previous = old;
  // A signal ignored at start (nohup, a parent's choice) stays ignored.
  if (old.sa_handler == SIG_IGN) return false;
  struct sigaction act = {};
  act.sa_handler = handle_signal;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  return sigaction(sig, &act, nullptr) == 0;
}

void install_stop_handlers() {
  for (auto &s : stop_signals) {
    if (s.sig == SIGPIPE && !(program().child_events && progress_hooks.sigpipe_events)) continue;
    install(s.sig, &s.previous);
  }
}

void restart(uint64_t p) {
  rate_p = p;
  rate_ms = clock_ms();
  rate_primes = primes_count;
  time_t now = time(nullptr);
  next_save = now + save_period;
  next_report = now + report_period;
}

// Ends the process by sig with the checkpoint at p written; returns only if the process survives.
void stop_by_signal(stop_signal &s, uint64_t p) {
  sieve_stopped(s.reason, p, false);
  fflush(stdout);
  if (program().remember_dispositions) {
    sigaction(s.sig, &s.previous, nullptr);
  } else {
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(s.sig, &dfl, nullptr);
  }
  raise(s.sig);
}

void report_status(uint64_t p) {
  uint32_t ms = clock_ms();
  if (ms == rate_ms) return;
  uint32_t span = ms - rate_ms;  // wraps with clock_ms
  auto p_rate = static_cast<uint32_t>((p - rate_p) * 1000 / span);
  auto primes_rate = static_cast<uint32_t>((primes_count - rate_primes) * 1000 / span);
  status_line(p, p_rate, primes_rate);
  rate_ms = ms;
  rate_p = p;
  rate_primes = primes_count;
}

void save_event(uint64_t p) {
  if (progress_hooks.checkpoint_due != nullptr && !progress_hooks.checkpoint_due()) return;
  if (progress_hooks.before_save != nullptr) progress_hooks.before_save(p);
  save_checkpoint(p);
  if (progress_hooks.checkpoint_written != nullptr) progress_hooks.checkpoint_written(p);
}

// "ETA %d %b %H:%M" for the end of the range, or "" when it cannot be told.
void format_eta(char *out, size_t size, uint64_t p) {
  out[0] = '\0';
  if (p_max <= p_min || p < p_min) return;
  double f = static_cast<double>(p - p_min) / static_cast<double>(p_max - p_min);
  if (!(f > 0)) return;
  time_t now = time(nullptr);
  double eta = static_cast<double>(run_start_time) + static_cast<double>(now - run_start_time) / f;
  // Far-off times do not fit time_t or the calendar; they leave the field empty.
  if (!(eta < static_cast<double>(std::numeric_limits<time_t>::max()) &&
        eta > static_cast<double>(std::numeric_limits<time_t>::min())))
    return;
  auto when = static_cast<time_t>(eta);
  struct tm local;
  if (localtime_r(&when, &local) == nullptr) return;
  if (strftime(out, size, "ETA %d %b %H:%M", &local) == 0) out[0] = '\0';
}

double expected_factors(uint32_t terms, uint64_t end) {
  return terms * (1.0 - log(static_cast<double>(range_start)) / log(static_cast<double>(end)));
}

}  // namespace

void set_sobistrator_hooks(void (*progress)(uint64_t p), void (*done)()) {
  progress_hooks.before_save = progress;
  progress_hooks.stopped_unfinished = progress;
  progress_hooks.stopped_finished = done;
  progress_hooks.quiet_resume = true;
}

bool install_signal_event(int sig) { return install(sig, nullptr); }

void check_timers() {
  time_t now = time(nullptr);
  if (now >= next_save) {
    next_save = now + save_period;
    raise_event(EV_SAVE);
  }
  if (now >= next_report) {
    next_report = now + report_period;
    raise_event(EV_REPORT);
  }
}

void process_events(uint64_t p) {
  // Cleared first: a signal arriving while the events are served is seen at the next test.
  event_happened = 0;
  if (take_event(EV_INIT)) {
    install_stop_handlers();
    restart(p);
  }
  if (take_event(EV_RESTART)) restart(p);
  for (auto &s : stop_signals)
    if (take_event(s.event)) stop_by_signal(s, p);
  if (take_event(EV_SIGCHLD)) {
    sieve_stopped("SIGCHLD was received", p, false);
    signal(SIGCHLD, SIG_DFL);
    raise(SIGCHLD);
    exit(1);
  }
  if (take_event(EV_FACTOR)) next_report = time(nullptr);
  if (take_event(EV_REPORT)) report_status(p);
  if (take_event(EV_SAVE)) save_event(p);
}

void status_line(uint64_t p, uint32_t p_rate, uint32_t primes_rate) {
  int t = status_toggle;
  status_toggle = 1 - t;
  char last[32];
  if (t == 0 && p_rate != 0 && factor_count != 0)
    snprintf(last, sizeof last, "%llu sec/factor", static_cast<ull>((p - range_start) / factor_count / p_rate));
  else
    format_eta(last, sizeof last, p);
  char rate[32];
  if (progress_hooks.primes_rate)
    snprintf(rate, sizeof rate, "%u primes/sec", primes_rate);
  else
    snprintf(rate, sizeof rate, "%u p/sec", p_rate);
  double fraction = progress_fraction(p);
  report(0, "p=%llu, %s, %u factor%s, %.1f%% done, %s", static_cast<ull>(p), rate, factor_count,
         factor_count == 1 ? "" : "s", 100 * fraction, last);
  if (progress_hooks.fraction_done != nullptr) progress_hooks.fraction_done(fraction);
}

void sieve_started() {
  if (!program().verbose_estimates)
    report(1, "Expecting to find factors for about %.2f terms in this range.", expected_factors(term_count, p_max));
  else if (verbose_opt >= 1)
    report(1, "Expecting to find factors for about %.2f terms.", expected_factors(term_count, p_max));
  logger(1, "%s started: %u <= n <= %u, %llu <= p <= %llu", program_title(), n_min, n_max, static_cast<ull>(p_min),
         static_cast<ull>(p_max));
  run_start_time = time(nullptr);
}

void sieve_stopped(const char *reason, uint64_t p, bool finished) {
  logger(1, "%s stopped: at p=%llu because %s.", program_title(), static_cast<ull>(p), reason);
  if (progress_hooks.stop_output != nullptr) progress_hooks.stop_output(p);
  logger(program().verbose_estimates ? verbose_opt : 1, "Found factors for %u term%s in %.3f sec. (expected about %.2f)",
         factor_count, factor_count == 1 ? "" : "s", elapsed_seconds(), expected_factors(term_count, p));
  if (!finished) {
    if (progress_hooks.stopped_unfinished != nullptr) progress_hooks.stopped_unfinished(p);
    save_checkpoint(p);
  } else {
    if (progress_hooks.stopped_finished != nullptr) progress_hooks.stopped_finished();
    if (progress_hooks.done_record)
      save_range_done();
    else
      delete_checkpoint();
  }
  set_elapsed_seconds(0);
  set_cpu_seconds(0);
}
