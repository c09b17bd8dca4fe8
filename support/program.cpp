/*
 * Holds a constant settings record for each of the two programs and a pointer to the one in force,
 * which program() hands out. The title is built from that record on first request and kept in a
 * static buffer, so set_program empties the buffer when it moves the pointer.
 */
#include "support/program.h"

#include <cstdio>

const program_settings quorvel_program = {
    .name = "quorvel",
    .version = "1.8.11",
    .child_events = true,
    .default_l2_kb = 256,
    .small_prime_group = 8192,
    .segment_group = 65536,
    .count_primes = false,
    .bitmap_messages = false,
    .remember_dispositions = false,
    .verbose_estimates = false,
    .checkpoint_failure_fatal = false,
};

const program_settings merrowin_program = {
    .name = "merrowin",
    .version = "1.3.8",
    .child_events = false,
    .default_l2_kb = 128,
    .small_prime_group = 512,
    .segment_group = 4096,
    .count_primes = true,
    .bitmap_messages = true,
    .remember_dispositions = true,
    .verbose_estimates = true,
    .checkpoint_failure_fatal = true,
};

static const program_settings *current = &quorvel_program;
static char title[64];

const program_settings &program() { return *current; }

void set_program(const program_settings &settings) {
  // Only the address is kept, so settings must outlive its use here.
  current = &settings;
  title[0] = '\0';
}

const char *program_title() {
  if (title[0] == '\0') snprintf(title, sizeof title, "%s %s", current->name, current->version);
  return title;
}
