// quorvel's settings of the support library: child processes with their events, the larger groups of primes
// between timer checks, and the fast path's arithmetic named by QUORVEL_ARITH. The version comes from the
// build (CMakeLists.txt).
#include "quorvel/program.h"

const program_settings quorvel_program = {
    .name = "quorvel",
    .version = QV_PROGRAM_VERSION,
    .child_events = true,
    .default_l2_kb = 256,
    .small_prime_group = 8192,
    .segment_group = 65536,
    .count_primes = false,
    .bitmap_messages = false,
    .remember_dispositions = false,
    .verbose_estimates = false,
    .checkpoint_failure_fatal = false,
    .arith_variable = "QUORVEL_ARITH",
};
