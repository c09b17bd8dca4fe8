// Pending events: signal handlers and timers only set a flag here; the main flow serves them between
// primes (progress.h). The flags are numbered per program: one without child processes has no SIGPIPE and
// SIGCHLD events (program_settings::child_events).
#pragma once
#include <csignal>

enum event_kind {
  EV_INIT,
  EV_SIGTERM,
  EV_SIGINT,
  EV_SIGHUP,
  EV_SIGPIPE,
  EV_SIGCHLD,
  EV_REPORT,
  EV_SAVE,
  EV_RESTART,
  EV_FACTOR,
  EV_KINDS
};

extern volatile sig_atomic_t event_happened;  // 1 when any flag may be set; starts at 1 (EV_INIT)

// The program's number of an event, or -1 when the program has no such event.
int event_number(event_kind e);
// Sets the flag and event_happened: two plain stores, safe in a signal handler.
void raise_event(event_kind e);
// Reads and clears a flag in one exchange.
bool take_event(event_kind e);
// The handler for the signals that become events.
void handle_signal(int sig);
