#include "quorvel/run_modes.h"

// Placeholder until the sieve run lands: the start-up ends here.
int run_setup_and_modes() { return 0; }
