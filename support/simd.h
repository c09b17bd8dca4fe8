// The small vector interface the vector kernels are written against: two 64-bit lanes (u64x2), four or two
// 32-bit lanes (u32x4, u32x2) and the few operations the scaled modular step needs. Where the compiler
// targets NEON these are the NEON intrinsics; elsewhere a portable twin computes the same lanes one by one,
// so one kernel source serves both and can be tested on any host.
#pragma once

#if defined(__ARM_NEON)
#include "support/simd_neon.h"
#else
#include "support/simd_portable.h"
#endif
