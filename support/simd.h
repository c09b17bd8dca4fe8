// The small vector interface the vector kernels are written against: two 64-bit lanes (u64x2), four or two
// 32-bit lanes (u32x4, u32x2) and the few operations the scaled modular step needs. Where the compiler
// targets NEON these are the NEON intrinsics; elsewhere a portable twin computes the same lanes one by one,
// so one kernel source serves both and can be tested on any host.
// Beside them, four double-precision lanes (f64x4) with fused multiply-add for the FMA arithmetic of the
// x86-64 fast path: AVX2 in files compiled for it (*_avx2.cpp on x86-64), a portable twin everywhere else.
#pragma once

#if defined(__ARM_NEON)
#include "support/simd_neon.h"
#else
#include "support/simd_portable.h"
#endif

#if defined(__AVX2__) && defined(__FMA__)
#include "support/simd_fma_avx2.h"
#else
#include "support/simd_fma_portable.h"
#endif
