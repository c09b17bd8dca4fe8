// quorvel's option settings, set by the command line (driver.cpp) and read across the program.
// The shared counters and ranges (p_min, p_max, verbose_opt, ...) are in support/settings.h.
#pragma once
#include <cstdint>

#include "support/code_path.h"

extern const char *input_file_name;       // -i
extern int sierpinski_opt, riesel_opt;    // -s, -r
extern int factors_opt;                   // -f given: factors_file_name is the user's
extern const char *uid_opt;               // -u
extern int cache_opt;                     // -c
extern int cache_file_opt;                // -C
extern const char *cache_file_name;       // "qv5cache.bin" unless -C FILE
extern path_option neon_opt;              // --no-neon: the scalar path, --neon: the vector path
extern int num_children;                  // -t
extern const char *baby_method_opt, *giant_method_opt, *ladder_method_opt;  // stored only
extern uint32_t hashtable_size;           // -H, bytes; 0: the kernel chooses
extern uint32_t subseq_Q;                 // -Q; 0: the cost model chooses
extern double scale_giant_opt;            // --scale-giant
extern uint32_t min_giant_opt;            // --min-giant
extern const char *duplicates_file_name;  // -D
extern int log_factors_opt;               // --log-factors
extern int priority_opt;                  // +1 per -Z, -1 per -z
extern int affinity_opt;                  // -A values kept (at most 8)
extern int child_affinity[8];
extern int sobistrator_opt;               // -j
extern int skip_cubic_opt;                // -X
extern int no_lookup_opt;                 // -x
extern int help_opt;                      // -h
