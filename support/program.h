// The per-program settings of the support library. Both sieve programs link the same library; each fills one
// program_settings in its own folder and hands it over at start-up (set_program). The library reads every
// difference between the programs from here, so that it names none of them.
#pragma once
#include <cstdint>

struct program_settings {
  const char *name;               // log file base, command-line file, the start and stop messages
  const char *version;
  bool child_events;              // child processes: SIGPIPE and SIGCHLD are events, and SIGUSR1 raises a save
  uint32_t default_l2_kb;         // L2 size assumed when -L is not given
  uint32_t small_prime_group;     // primes of the small-prime table handed over between timer checks
  uint32_t segment_group;         // bit positions of a sieve segment scanned between timer checks
  bool count_primes;              // keep primes_count, for a status line with primes per second
  bool bitmap_messages;           // a bitmap that cannot be allocated ends with "Failed to allocate %u Kb for %s."
  bool remember_dispositions;     // a stop restores the signal disposition found at start, not the default one
  bool verbose_estimates;         // the expected-factor figures only with -v, and without "in this range"
  bool checkpoint_failure_fatal;  // a checkpoint that cannot be written ends the program
  const char *arith_variable;     // the environment variable that names the fast path's arithmetic; none: no fast path
};

// The settings in force; until a program hands over its own, neutral ones (none of the options above).
const program_settings &program();
void set_program(const program_settings &settings);

// "name version": the program in the start and stop messages.
const char *program_title();
