/*
 * Turns signals into pending flags, whose index depends on program().child_events, so raising and
 * taking an event need the same setting.
 */
#include "support/events.h"

#include "support/program.h"

volatile sig_atomic_t event_happened = 1;

namespace {
volatile sig_atomic_t events[EV_KINDS] = {1};  // EV_INIT pending at start
}

int event_number(event_kind e) {
  if (program().child_events) return e;
  switch (e) {
    case EV_SIGPIPE:
    case EV_SIGCHLD:
    case EV_KINDS:
      return -1;
    default:
      // EV_SIGPIPE and EV_SIGCHLD take no slots here, so EV_REPORT moves from 6 to 4.
      return e < EV_SIGPIPE ? e : e - 2;
  }
}

void raise_event(event_kind e) {
  int n = event_number(e);
  if (n < 0) return;
  events[n] = 1;
  event_happened = 1;
}

bool take_event(event_kind e) {
  int n = event_number(e);
  if (n < 0) return false;
  // A separate read and clear could erase an event raised between the two.
  return __atomic_exchange_n(&events[n], 0, __ATOMIC_SEQ_CST) != 0;
}

void handle_signal(int sig) {
  switch (sig) {
    case SIGHUP:
      raise_event(EV_SIGHUP);
      break;
    case SIGINT:
      raise_event(EV_SIGINT);
      break;
    case SIGTERM:
      raise_event(EV_SIGTERM);
      break;
    case SIGUSR1:
      if (program().child_events) raise_event(EV_SAVE);
      break;
    case SIGPIPE:
      if (program().child_events) raise_event(EV_SIGPIPE);
      break;
    default:
      break;
  }
}
