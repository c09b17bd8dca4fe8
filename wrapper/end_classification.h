// The end of the child: its raw wait status classified into the status the task finishes with. The client
// keeps only the low 8 bits of that status, so every failure has a status whose low 8 bits are not 0:
//   quorvel exited with code N (1 after its fatal errors)                               N
//   killed by a crash signal S (SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGKILL, SIGSEGV,       128 + S
//     SIGSTKFLT, SIGXCPU, SIGSYS), checkpoint left or not: a crash is no clean stop
//   ended by any other signal S without a checkpoint: no result, since quorvel ends     128 + S
//     a whole range only by exit 0 (a SIGTERM before its handlers were installed
//     leaves a partial factors file and no checkpoint)
//   ended by any other signal, or by exit 0, leaving "checkpoint.txt": unfinished       1000 (client: 232)
//   exit 0 without a checkpoint: the result file is written                             0 (-1 when that fails)
// The "app error: " line on standard error gives the status and the full wait status.
#pragma once

#include "wrapper/task_names.h"

constexpr int unfinished_status = 1000;  // quorvel ended but left its checkpoint: the range is not done
constexpr int refused_status = 1001;     // the command line was refused; quorvel did not run (client: 233)
constexpr int wait_failed_status = -1;   // waitpid failed, so that no wait status is known (client: 255)

// The status to finish with; writes "app error: " with it and the wait status when the task failed.
int end_status(int wait_status, const task_paths &paths);

// Writes "app error: STATUS (WHY)" and returns the status.
int app_error(int status, const char *why);
