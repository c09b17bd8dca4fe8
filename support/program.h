// The per-program settings of the support library. Both sieve programs link the same library; each
// fills one program_settings at start-up (set_program), and the library reads its differences from here.
#pragma once
#include <cstdint>

struct program_settings {
  const char *name;              // "quorvel": log file base, command-line file, messages
  const char *version;           // "1.8.11"
  bool child_events;             // events SIGPIPE/SIGCHLD exist and SIGUSR1 raises a save (quorvel)
  uint32_t default_l2_kb;        // L2 size assumed when -L is not given
  uint32_t small_prime_group;    // primes of the small-prime table handed over between timer checks
  uint32_t segment_group;        // bit positions of a sieve segment scanned between timer checks
  bool count_primes;             // keep primes_count and show a primes rate (merrowin)
  bool bitmap_messages;          // bitmap allocations fail with "Failed to allocate %u Kb for %s." (merrowin)
  bool remember_dispositions;    // a stop restores the signal disposition found at start (merrowin)
  bool verbose_estimates;        // the expected-factor figures only with -v, not "in this range" (merrowin)
  bool checkpoint_failure_fatal; // a checkpoint that cannot be written ends the program (merrowin)
};

extern const program_settings quorvel_program;
extern const program_settings merrowin_program;

// The settings in force; quorvel's until a program chooses.
const program_settings &program();
void set_program(const program_settings &settings);

// "quorvel 1.8.11": the name and version used in the start and stop messages.
const char *program_title();
