// The settings in force (support/program.h).
#include "support/program.h"

#include <cstdio>

namespace {

const program_settings neutral = {
    .name = "sieve",
    .version = "",
    .child_events = false,
    .default_l2_kb = 256,
    .small_prime_group = 8192,
    .segment_group = 65536,
    .count_primes = false,
    .bitmap_messages = false,
    .remember_dispositions = false,
    .verbose_estimates = false,
    .checkpoint_failure_fatal = false,
    .arith_variable = nullptr,
};

const program_settings *current = &neutral;
char title[64];

}  // namespace

const program_settings &program() { return *current; }

void set_program(const program_settings &settings) {
  current = &settings;
  title[0] = '\0';
}

const char *program_title() {
  if (title[0] == '\0') snprintf(title, sizeof title, "%s %s", current->name, current->version);
  return title;
}
