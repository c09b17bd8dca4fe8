// The AVX2 build of the FMA stream walk (kernel_fma_walk.h), compiled with -mavx2 -mfma on x86-64 and run only
// after the processor has been found to have both. Keep this file to that walk: any inline function with
// external linkage compiled here could replace the plain copy that the rest of the program runs.
#include "merrowin/kernel.h"
#include "merrowin/kernel_fma_walk.h"

const cw_lane_walk cw_avx2_walk = fma_walk_run::walk;
