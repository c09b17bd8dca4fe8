// The baby-step giant-step kernel, NEON variant: the same search as bsgs_prime, with the modulus prepared
// for the vector unit, the powers and the power-residue exponentiation done eight lanes at a time, and the
// giant steps multiplying eight targets per pass (on x86-64 through the portable twin of the vector code).
#include "quorvel/bsgs.h"

#include "support/mod64_neon.h"

void giant_steps_neon(bsgs_state &st, uint32_t count, uint32_t giant, hit_fn hit, uint64_t g, uint64_t p) {
  smod64_neon_set_const(g);
  for (uint32_t i = 1; i < giant; i++) {
    smod64_neon_vec_mul_const(st.targets, count);
    lookup_targets(st, count, i, hit, p);
  }
}

void bsgs_prime_neon(uint64_t p) {
  mod64_neon_init(p);
  bsgs_search(bsgs_neon, p, giant_steps_neon);
}

namespace {
void neon_powers(uint64_t *X, uint32_t count, uint64_t b) { smod64_neon_powers(X, count, b); }
void neon_vec_pow(uint64_t *X, uint32_t count, uint64_t e) { smod64_neon_vec_pow(X, count, e); }
}  // namespace

void neon_kernel_ops(bsgs_state &st) {
  st.powers = neon_powers;
  st.vec_pow = neon_vec_pow;
}
