// Progress of the task: the fraction read from quorvel's checkpoint file, and the once-a-second report of CPU
// time and progress to the client. The checkpoint file is opened only while the child's CPU seconds sit on a
// multiple of the checkpoint period, so normally once per period.
#pragma once
#include <string>

#include "wrapper/app_task.h"

// The longest period of CPU time between two readings of the fraction done: beyond it a task's progress would
// seem to stand still (a client's period of 1e19 seconds, or one that is infinite).
constexpr double max_checkpoint_period = 3600;

// The client's checkpoint period in seconds as the period of the readings: 60 when it gives none, one below a
// second or no number at all (the period divides, in whole seconds), and at most max_checkpoint_period.
double checkpoint_period_or_default(double period);

// The number after the last "frac_done=" of the file's first line, written as a "Progress: " line; 0 when
// the number is not above 0 or the line holds none. A file that cannot be opened gives 0 and no line.
double read_frac_done(const std::string &checkpoint_path);

// What one poll reports to the client, in CPU seconds of the whole task.
struct progress_report {
  double cpu_time;
  double checkpoint_cpu;
  double fraction_done;
};

// One poll's update of the task from the child's own CPU seconds: re-reads the checkpoint when due, and moves
// the checkpoint CPU time on only when the fraction has grown since the reading before.
progress_report update_progress(app_task &task, double child_cpu, double period, const std::string &checkpoint_path);

// The child's user plus system CPU seconds, from its stat record in /proc.
double app_cpu_time(pid_t pid);

// One poll: update_progress with the child's CPU time, sent to the client.
void report_app_progress(app_task &task, double period);
