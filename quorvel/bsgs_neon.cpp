// The baby-step giant-step kernel, NEON variant: the same search as bsgs_prime, with the modulus prepared
// for the vector unit, the powers and the power-residue exponentiation done eight lanes at a time, and the
// giant steps multiplying eight targets per pass (on x86-64 through the portable twin of the vector code).
#include "quorvel/bsgs.h"

#include "support/mod64_neon.h"

void bsgs_prime_neon(uint64_t p) {
  mod64_neon_init(p);
  bsgs_search(bsgs_neon, p);
}

void neon_kernel_ops(bsgs_state &st) {
  st.powers = smod64_neon_powers;
  st.vec_pow = smod64_neon_vec_pow;
  st.giant_const = smod64_neon_set_const;
  st.giant_mul = smod64_neon_vec_mul_const;
  st.giant_group = 8;
}
