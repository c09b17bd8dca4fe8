// Run control: the report and save timers, the service of pending events between primes (status line,
// checkpoint, stops by signal), and the messages at the start and the end of a sieve run.
// Program-specific steps plug in through progress_hooks; a null hook means "nothing to do".
#pragma once
#include <cstdint>

struct run_hooks {
  // The p at which events are served instead of the prime about to be handed over: with child processes
  // quorvel passes children_min_p(), below which every prime has been sieved.
  uint64_t (*event_p)();
  // quorvel with child processes: SIGPIPE also stops the run (its handler is installed at EV_INIT).
  bool sigpipe_events;
  // quorvel in Sobistrator mode: no "Resuming from checkpoint" line (the status file tells where).
  bool quiet_resume;
  // Before every checkpoint written by a save event (quorvel Sobistrator: append the progress line).
  void (*before_save)(uint64_t p);
  // Right after the "stopped" line of every stop (merrowin: write the ABC output file for p).
  void (*stop_output)(uint64_t p);
  // At a stop before the range end, before its checkpoint (quorvel Sobistrator: the progress line).
  void (*stopped_unfinished)(uint64_t p);
  // At the end of the range, before the checkpoint goes (quorvel Sobistrator: "Done").
  void (*stopped_finished)();
  // Asked at every save event; false skips this save (merrowin: the client's "checkpoint due?").
  bool (*checkpoint_due)();
  // After a checkpoint written by a save event (merrowin: ABC output file, then "checkpoint completed").
  void (*checkpoint_written)(uint64_t p);
  // After every status line, with progress_fraction(p) (merrowin: the client's fraction done).
  void (*fraction_done)(double fraction);
  // merrowin -R: the status line shows primes per second instead of p per second.
  bool primes_rate;
  // merrowin: the end of the range leaves the checkpoint's done record instead of no checkpoint, because the
  // process lives on in the BOINC finish, and a stop there must not make the next start sieve it again.
  bool done_record;
};

extern run_hooks progress_hooks;

// Sobistrator mode: progress(p) before every save and at an unfinished stop, done() at the range end.
void set_sobistrator_hooks(void (*progress)(uint64_t p), void (*done)());

// Installs handle_signal for sig (sigaction, SA_RESTART) unless sig is ignored, which it then stays.
// Returns whether the handler was installed.
bool install_signal_event(int sig);

// After every group of primes: raises EV_SAVE every save_period seconds (every group when it is 0)
// and EV_REPORT every 60 seconds.
void check_timers();
// Serves the pending events; p is the prime about to be handed over, every smaller one is done.
// A stop by SIGTERM, SIGINT, SIGHUP (or SIGPIPE) writes the checkpoint at p and ends the process by
// that signal; EV_SIGCHLD writes it and exits with status 1.
void process_events(uint64_t p);

// One transient status line; p_rate in p per second, primes_rate in primes per second (merrowin -R).
void status_line(uint64_t p, uint32_t p_rate, uint32_t primes_rate = 0);

// After the set-up of a sieve run, before its first prime.
void sieve_started();
// The end of a sieve run at p. finished: the whole range is done, so the checkpoint goes; otherwise the
// checkpoint is written at p, whatever p is (a stop just before a last prime equal to p_max must not
// count as finished).
void sieve_stopped(const char *reason, uint64_t p, bool finished);
