// quorvel's option tables (see option_table.h). To add an option: its letter to quorvel_short_options
// (followed by ':' when it takes an argument), its entry to quorvel_long_options in the order the usage text
// lists it, and its case to handle_option in options.cpp.
#include "quorvel/option_table.h"

const char quorvel_short_options[] = "srcC:t:H:Q:jXxdi:p:P:f:u:l:L:B:G:D:S:zZA:qvh";

const struct option quorvel_long_options[] = {
    {"sierpinski", no_argument, nullptr, 's'},
    {"riesel", no_argument, nullptr, 'r'},
    {"input", required_argument, nullptr, 'i'},
    {"pmin", required_argument, nullptr, 'p'},
    {"pmax", required_argument, nullptr, 'P'},
    {"factors", required_argument, nullptr, 'f'},
    {"uid", required_argument, nullptr, 'u'},
    {"cache", no_argument, nullptr, 'c'},
    {"cache-file", required_argument, nullptr, 'C'},
    {"no-neon", no_argument, nullptr, opt_no_neon},
    {"neon", no_argument, nullptr, opt_neon},
    {"threads", required_argument, nullptr, 't'},
    {"L1-cache", required_argument, nullptr, 'l'},
    {"L2-cache", required_argument, nullptr, 'L'},
    {"baby", required_argument, nullptr, 'B'},
    {"giant", required_argument, nullptr, 'G'},
    {"ladder", required_argument, nullptr, opt_ladder},
    {"hashtable", required_argument, nullptr, 'H'},
    {"subseq", required_argument, nullptr, 'Q'},
    {"scale-giant", required_argument, nullptr, opt_scale_giant},
    {"min-giant", required_argument, nullptr, opt_min_giant},
    {"duplicates", required_argument, nullptr, 'D'},
    {"log-factors", no_argument, nullptr, opt_log_factors},
    {"save", required_argument, nullptr, 'S'},
    {"lower-priority", no_argument, nullptr, 'z'},
    {"raise-priority", no_argument, nullptr, 'Z'},
    {"affinity", required_argument, nullptr, 'A'},
    {"sobistrator", no_argument, nullptr, 'j'},
    {"skip-cubic", no_argument, nullptr, 'X'},
    {"no-lookup", no_argument, nullptr, 'x'},
    {"dual", no_argument, nullptr, 'd'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
