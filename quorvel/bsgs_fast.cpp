// The baby-step giant-step kernel, fast variant (the default on x86-64): the same search as bsgs_prime, with
// the arithmetic chosen at start-up (support/fast_arith.h). Below 2^50 the powers, the power-residue
// exponentiation and the giant steps run the double-precision FMA loops (on AVX2 where the processor has
// it); elsewhere the powers and giant steps are the scalar ones and the exponentiation is Montgomery's.
// The residues are exact on every path, so the factors are the same, in the same order.
// Measured (bench/paths_run.sh BASELINE_REV=77a9b79: 30 base-2 sequences, 10^6 <= n <= 1.2*10^6, p from
// 10^12, 3 alternated rounds, 15-core AMD EPYC at load 4 to 7): 4320 ns per prime on AVX2 against 11700
// for the scalar path before this variant and the kernel's other speed-ups (2.7 times as fast), 6640 for
// the portable scalar path of the same build (1.5 times) and 6310 for the fast path without AVX2 (int128;
// 1.9 and 1.05 times). At load 60: 4950 against 16400 (3.3 times). The factors of [10^8, 1.02*10^8]
// (920 lines) are the same on every path.
#include "quorvel/bsgs.h"
#include "support/fast_arith.h"
#include "support/mod64.h"
#include "support/mod64_fma.h"
#include "support/mod64_mont.h"

bsgs_state bsgs_fast;

void bsgs_prime_fast(uint64_t p) {
  mod64_init(p);
  bsgs_state &st = bsgs_fast;
  if (p < mod64_fma_limit && fast_arith >= arith_fma) {
    mod64_fma_init(p);
    st.giant_const = smod64_fma_set_const;
    if (fast_arith == arith_avx2) {
      st.powers = smod64_avx2_powers;
      st.vec_pow = smod64_avx2_vec_pow;
      st.giant_mul = smod64_avx2_vec_mul_const;
    } else {
      st.powers = smod64_fma_powers;
      st.vec_pow = smod64_fma_vec_pow;
      st.giant_mul = smod64_fma_vec_mul_const;
    }
    st.giant_group = 4;
  } else {
    fast_kernel_ops(st);
  }
  bsgs_search(st, p);
}

void fast_kernel_ops(bsgs_state &st) {
  st.powers = smod64_powers;
  st.vec_pow = smod64_mont_vec_pow;
  st.giant_const = smod64_set_const;
  st.giant_mul = smod64_vec_mul_const;
  st.giant_group = 4;
}
