// The records of the arithmetic variants (support/mod64_ops.h).
#include "support/mod64_ops.h"

#include "support/mod64.h"
#include "support/mod64_fma.h"
#include "support/mod64_mont.h"
#include "support/mod64_neon.h"

// Set_const and powers both leave their b in the one scalar constant, so a powers call after
// set_const replaces the multiplier.
const mod64_ops mod64_scalar_ops = {
    .name = "scalar",
    .p_limit = mod64_p_limit,
    .needs_avx2_fma = false,
    .init = mod64_init,
    .powers = smod64_powers,
    .powers_overrun = 0,
    .vec_pow = smod64_vec_pow,
    .set_const = smod64_set_const,
    .vec_mul_const = smod64_vec_mul_const,
    .mul_group = 4,
};

const mod64_ops mod64_neon_ops = {
    .name = "neon",
    .p_limit = mod64_p_limit,
    .needs_avx2_fma = false,
    .init = mod64_neon_init,
    .powers = smod64_neon_powers,
    .powers_overrun = 7,  // from count 18 on it writes whole blocks of eight
    .vec_pow = smod64_neon_vec_pow,
    .set_const = smod64_neon_set_const,
    .vec_mul_const = smod64_neon_vec_mul_const,
    .mul_group = 4,
};

// Only vec_pow differs from the scalar record; it takes p and the scaling shift from what
// mod64_init stored.
const mod64_ops mod64_montgomery_ops = {
    .name = "montgomery",
    .p_limit = mod64_p_limit,
    .needs_avx2_fma = false,
    .init = mod64_init,
    .powers = smod64_powers,
    .powers_overrun = 0,
    .vec_pow = smod64_mont_vec_pow,
    .set_const = smod64_set_const,
    .vec_mul_const = smod64_vec_mul_const,
    .mul_group = 4,
};

// Init is shared with the AVX2 record, but this one runs on processors without AVX2.
const mod64_ops mod64_fma_ops = {
    .name = "fma",
    .p_limit = mod64_fma_limit,
    .needs_avx2_fma = false,
    .init = mod64_fma_init,
    .powers = smod64_fma_powers,
    .powers_overrun = 0,
    .vec_pow = smod64_fma_vec_pow,
    .set_const = smod64_fma_set_const,
    .vec_mul_const = smod64_fma_vec_mul_const,
    .mul_group = 4,
};

// Check needs_avx2_fma before calling the array loops.
const mod64_ops mod64_avx2_ops = {
    .name = "avx2",
    .p_limit = mod64_fma_limit,
    .needs_avx2_fma = true,
    .init = mod64_fma_init,
    .powers = smod64_avx2_powers,
    .powers_overrun = 0,
    .vec_pow = smod64_avx2_vec_pow,
    .set_const = smod64_fma_set_const,
    .vec_mul_const = smod64_avx2_vec_mul_const,
    .mul_group = 4,
};

// A loop over these must honour each record's p_limit and needs_avx2_fma.
const mod64_ops *const mod64_variants[5] = {&mod64_scalar_ops, &mod64_neon_ops, &mod64_montgomery_ops, &mod64_fma_ops,
                                            &mod64_avx2_ops};
