// merrowin's settings of the support library: no child processes, a smaller default L2 size and smaller
// groups of primes between timer checks, a primes rate, bitmap failures that name the bitmap, the signal
// dispositions found at start restored at a stop, the expected-factor figures only with -v; the fast
// path's arithmetic named by MERROWIN_ARITH. The version comes from the build (CMakeLists.txt).
#include "merrowin/program.h"

const program_settings merrowin_program = {
    .name = "merrowin",
    .version = QV_PROGRAM_VERSION,
    .child_events = false,
    .default_l2_kb = 128,
    .small_prime_group = 512,
    .segment_group = 4096,
    .count_primes = true,
    .bitmap_messages = true,
    .remember_dispositions = true,
    .verbose_estimates = true,
    .checkpoint_failure_fatal = true,
    .arith_variable = "MERROWIN_ARITH",
};
