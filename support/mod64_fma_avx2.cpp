// The AVX2 twin of the loops of support/mod64_fma.h: the same source as the portable twin
// (support/mod64_fma_loops.h), compiled with -mavx2 -mfma on x86-64 (on other hosts it is one more portable
// copy, never selected). Keep this file to those loops: any inline function with external linkage compiled
// here could replace the plain copy that the rest of the program runs on a processor without AVX2.
#include "support/mod64_fma_loops.h"

void smod64_avx2_powers(uint64_t *X, uint32_t count, uint64_t b) { fma_powers_loop(X, count, b); }
void smod64_avx2_vec_pow(uint64_t *a, uint32_t count, uint64_t e) { fma_vec_pow_loop(a, count, e); }
void smod64_avx2_vec_mul_const(uint64_t *a, uint32_t count) { fma_vec_mul_const_loop(a, count); }
