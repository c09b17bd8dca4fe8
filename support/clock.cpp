/*
 * Each of the two run clocks is a system reading plus a stored base. Setting one stores the wanted
 * value minus the current reading, so later reads continue from there; until then the wall clock
 * counts from the Unix epoch. The millisecond counter uses no base.
 */
#include "support/clock.h"

#include <sys/resource.h>
#include <sys/time.h>

namespace {
double elapsed_base = 0.0;
double cpu_base = 0.0;

double wall_now() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

double process_now() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
}  // namespace

uint32_t clock_ms() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u);
}

double elapsed_seconds() { return wall_now() + elapsed_base; }
// Setting 100 at reading 1000 stores -900, so reading 1005 yields 105.
void set_elapsed_seconds(double seconds) { elapsed_base = seconds - wall_now(); }
double cpu_seconds() { return process_now() + cpu_base; }
void set_cpu_seconds(double seconds) { cpu_base = seconds - process_now(); }
