// The command-line parser: fills the option settings of quorvel/options.h and support/settings.h.
#pragma once
#include <cstdint>

extern uint64_t l1_cache_opt, l2_cache_opt;  // -l and -L in Kb, 0 when not given; rounded by set_cache_sizes

// Sets every option to its default, then parses argv. A value that fails its check ends the program through
// error(). Returns the index of the first argument that is not an option, or -1 when an option was
// unrecognised or lacked its argument (a diagnostic has been printed).
int parse_options(int argc, char **argv);
