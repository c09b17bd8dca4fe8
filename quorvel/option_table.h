// quorvel's option tables, shared by quorvel's parser and the wrapper, which judges a task's command line
// exactly as quorvel will read it: the options it takes, whether each takes an argument, and the long names
// that getopt_long also accepts as unambiguous abbreviations.
#pragma once
#include <getopt.h>

// Codes of the options that have no short form: above every character, so no letter can reach them.
enum { opt_no_neon = 256, opt_neon, opt_ladder, opt_scale_giant, opt_min_giant, opt_log_factors };

extern const char quorvel_short_options[];
extern const struct option quorvel_long_options[];
