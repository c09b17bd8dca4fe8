// The end of the child: its raw wait status classified into the status the task finishes with.
//   crash signal (SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGKILL, SIGSEGV, SIGSTKFLT, SIGXCPU, SIGSYS): the raw status
//   non-zero exit code: the raw status (256 times the code)
//   any other end that left "checkpoint.txt": 1000, the range is unfinished
//   any other signal without a checkpoint: the raw status, since quorvel ends a whole range only by exit 0
//     (a SIGTERM before quorvel's handlers were installed leaves a partial factors file and no checkpoint)
//   exit 0 without a checkpoint: the result file is written (status 0, or -1 when that fails)
#pragma once

#include "wrapper/task_names.h"

// The status for a child whose waitpid failed, so that no wait status is known: an application error.
constexpr int wait_failed_status = -1;

// The status to finish with; writes "app error: " with it when the task failed.
int end_status(int wait_status, const task_paths &paths);

// Writes "app error: " with the status and returns it.
int app_error(int status);
