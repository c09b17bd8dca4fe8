// merrowin's option settings, filled by the command line (options.cpp) and read across the program.
// The shared counters and ranges (p_min, p_max, n_min, n_max, verbose_opt, ...) are in support/settings.h.
#pragma once
#include <cstdint>

#include "support/code_path.h"

extern uint32_t base_opt;                    // -b; 0: the ABC file decides
extern int cw_opt[2];                        // keep Woodall (index 0, -W) and Cullen (index 1, -C) terms
extern uint32_t dummy_opt;                   // -d; 0: automatic dummy threshold
extern int multisieve_opt;                   // -m
extern int report_primes_opt;                // -R
extern const char *output_file_name;         // -o; none: no ABC output file
extern const char *input_file_name;          // -i, "sieve.txt"
extern const char *known_factors_file_name;  // -k
extern const char *work_file_name;           // -w; none: the default work file
extern const char *uid_opt;                  // -u
extern path_option code_path_opt;            // --novfp: the scalar path, --neon: the vector path
extern int priority_opt;                     // +1 per -Z, -1 per -z
extern int help_opt;                         // -h
extern uint64_t l1_cache_opt, l2_cache_opt;  // -l and -L in Kb, 0 when not given

// Sets every option to its default, then parses argv. A bad value ends the program through error().
// Returns the index of the first argument that is not an option, or -1 when the parser rejected an
// option (its diagnostic has been printed).
int parse_options(int argc, char **argv);
