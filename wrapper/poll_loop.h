// The supervision of quorvel: its launch at the lowest priority, and the once-a-second loop that relays the
// client's suspend, resume, quit, abort and lost heartbeat as signals and reports progress until it ends.
#pragma once
#include <string>

#include <boinc/boinc_api.h>

#include "wrapper/app_task.h"

// Forks; the child sets its priority to 19 and executes program with no arguments (exit -148, ERR_EXEC, when
// execv fails). Stores the pid, -1 when fork failed. Returns 0 in the parent.
int launch_app(app_task &task, const std::string &program);

// A non-blocking wait: true when the child has ended (or waitpid failed), with its status in *status.
bool poll_app(const app_task &task, int *status, bool *wait_failed);

// Acts on the client's flags: quit, abort and a lost heartbeat kill the child and end the wrapper with
// status 0; suspend and resume send one SIGSTOP and one SIGCONT however many polls they last.
void poll_client_status(const app_task &task, const BOINC_STATUS &status);
// The same with the flags the API's timer has set.
void poll_client_status(const app_task &task);

// Polls until the child ends; returns its raw wait status, or through *wait_failed that waitpid failed.
int supervise_app(app_task &task, double checkpoint_period, bool *wait_failed);
