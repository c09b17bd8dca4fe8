// The portable twin of the FMA stream walk (kernel_fma_walk.h): the same lanes one by one, for the tests and
// comparisons (MERROWIN_ARITH=fma); exact, not fast.
#include "merrowin/kernel.h"
#include "merrowin/kernel_fma_walk.h"

const cw_lane_walk cw_fma_walk = fma_walk_run::walk;
