// The double-precision record of support/mod64_fma.h and the portable twin of its loops (the same source as
// the AVX2 twin, support/mod64_fma_loops.h, here with the lane-by-lane operations).
#include "support/mod64_fma.h"

#include "support/mod64_fma_loops.h"

mod64_fma_init_data mod64_fma_data;

void mod64_fma_init(uint64_t p) {
  mod64_init(p);
  mod64_fma_init_data &d = mod64_fma_data;
  d.p = static_cast<double>(p);
  d.pinv = 1.0 / d.p;
  d.shift = static_cast<int>(mod64_data.norm) - 2;
  d.const_b = d.const_quot = 0;
}

void smod64_fma_set_const(uint64_t b) {
  smod64_set_const(b);
  mod64_fma_data.const_b = static_cast<double>(b);
  mod64_fma_data.const_quot = mod64_fma_data.const_b * mod64_fma_data.pinv;
}

void smod64_fma_powers(uint64_t *X, uint32_t count, uint64_t b) { fma_powers_loop(X, count, b); }
void smod64_fma_vec_pow(uint64_t *a, uint32_t count, uint64_t e) { fma_vec_pow_loop(a, count, e); }
void smod64_fma_vec_mul_const(uint64_t *a, uint32_t count) { fma_vec_mul_const_loop(a, count); }
