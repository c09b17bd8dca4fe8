// The supervision of quorvel: its launch at the lowest priority, and the once-a-second loop that relays the
// client's suspend, resume, quit, abort and lost heartbeat, and the wrapper's own SIGTERM and SIGHUP, as
// signals, and reports progress until it ends.
#pragma once
#include <string>

#include <boinc/boinc_api.h>

#include "wrapper/app_task.h"

// Seconds that quorvel gets after a SIGTERM (a quit) or a passed-on signal to write its checkpoint and end,
// before SIGKILL ends it. It stops between two primes, within milliseconds of the signal.
constexpr double stop_grace_seconds = 5;

// Forks; the child gets SIGKILL when the wrapper dies, sets its priority to 19 and executes program with no
// arguments. Stores the pid (-1 when fork failed). Returns 0 when the program runs; otherwise says why on
// standard error and returns the status to finish with: ERR_FORK (-147), or ERR_EXEC (-148) when execv
// failed (the child then exits at once and is reaped here).
int launch_app(app_task &task, const std::string &program);

// A non-blocking wait: true when the child has ended (or waitpid failed), with its status in *status.
bool poll_app(const app_task &task, int *status, bool *wait_failed);

// Ends the child: sends sig (continuing it too when the wrapper holds it stopped), waits up to grace seconds
// for its end and then sends SIGKILL. Returns its wait status; -1 when waitpid failed.
int stop_app(const app_task &task, int sig, double grace);

// Acts on the client's flags. A lost heartbeat or an abort kills the child with SIGKILL, a quit stops it with
// SIGTERM (stop_app), and the wrapper exits with status 0 so that the client can start the task again; only
// a child that exited by itself while it was being stopped (it had just finished, or failed) is its end:
// then true, with its wait status in *wait_status. Suspend and resume send one SIGSTOP and one SIGCONT
// however many polls they last.
bool poll_client_status(const app_task &task, const BOINC_STATUS &status, int *wait_status);
// The same with the flags the API's timer has set.
bool poll_client_status(const app_task &task, int *wait_status);

// From now on SIGTERM and SIGHUP to the wrapper are noted, for pass_on_stop_signal.
void catch_stop_signals();
// When one of them has arrived: stop_app with that signal, then end the wrapper by it, so that quorvel never
// outlives its wrapper and leaves its checkpoint.
void pass_on_stop_signal(const app_task &task);

// Polls until the child ends; returns its raw wait status, or through *wait_failed that waitpid failed.
int supervise_app(app_task &task, double checkpoint_period, bool *wait_failed);
