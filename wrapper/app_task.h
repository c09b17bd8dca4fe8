// The record of the supervised quorvel process: its pid and what has been reported of its progress.
#pragma once
#include <sys/types.h>

struct app_task {
  double fraction_done = 0;       // from the latest reading of the checkpoint file
  double last_fraction_done = 0;  // fraction_done before that reading
  double starting_cpu = 0;        // CPU seconds of earlier runs of the task
  double checkpoint_cpu = 0;      // total CPU seconds at the last reading that showed progress
  pid_t pid = -1;                 // -1 until forked
};
