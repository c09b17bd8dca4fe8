/*
 * Turns a priority level into a nice value for this process; affinity requests do nothing.
 */
#include "support/process.h"

#include <sys/resource.h>

void set_priority(int level) {
  int value = level < -1 ? 20 : level == -1 ? 10 : level == 0 ? 0 : level == 1 ? -10 : -20;
  (void)setpriority(PRIO_PROCESS, 0, value);
}

void set_affinity(int cpu) { (void)cpu; }
