// Program-wide settings and counters that both sieve programs share by name.
#pragma once
#include <cstdint>

extern uint64_t p_min, p_max;    // p range of the current run; p_min is the resume point after a checkpoint
extern uint64_t range_start;     // start of the current range before any resume
extern uint32_t n_min, n_max;    // exponent range, for the start message
extern uint32_t factor_count;    // factors found in this range, earlier runs included
extern uint32_t term_count;      // terms in the sieve when it was read
extern uint32_t save_period;     // seconds between checkpoints
extern uint32_t b_term;          // the common base b
extern int verbose_opt;
extern int quiet_opt;
extern const char *checkpoint_file_name;
extern const char *factors_file_name;
