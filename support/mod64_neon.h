// The NEON forms of the scaled modular arithmetic: the per-prime vector record and the array operations
// that work on eight scaled residues per pass. Callable from any file (only plain declarations here); on a
// build without NEON they run the portable twin, with identical results.
#pragma once
#include <cstddef>
#include <cstdint>

#include "support/mod64.h"

// A value v that both lanes share is kept either in two 64-bit lanes or, where it is multiplied with
// 32x32-bit lane products, as a split pair {lo, lo, hi, hi} (two vectors of two 32-bit words). What the
// vector loops load at every call is kept in the form they use it, so that loading it is a few loads.
struct alignas(16) mod64_neon_init_data {
  uint32_t four_p[4];       // 4p, split pair
  uint64_t scaled_p[2];     // P'
  uint32_t mask_lo[4];      // low word of quot_mask
  uint32_t p_words[2];      // P': low word, high word (a lane operand)
  uint32_t recip_words[2];  // recip + smod64_quot_bias: low word, high word
  uint64_t quot_shift[2];   // the count vector (simd_shift_count_u64x2) of s-4, for the masked quotient
  uint64_t b_shift[2];      // the count vector of s-2, for B' = Y >> (s-2)
  uint32_t scaled_b[8];     // B' of the prepared constant: its low word in four lanes, then its high word
  uint32_t scaled_quot[8];  // W' = W with its low word halved: the low word in four lanes, then the high word
};
static_assert(sizeof(mod64_neon_init_data) == 160);

// The current modulus in vector form. A kernel that prepares its own multipliers reads only its first 48
// bytes (4p, P', mask).
extern mod64_neon_init_data mod64_neon_data;

// mod64_init(p), then the 4p, P' and mask entries.
void mod64_neon_init(uint64_t p);
// Prepares the plain residue b as the vector constant (B' and W' entries).
void smod64_neon_set_const(uint64_t b);
// The same for the residue whose scaled form is X.
void smod64_neon_set_const_scaled(uint64_t X);
// Same result as smod64_powers (and it also prepares b as the scalar constant). From count 18 on it
// writes whole blocks of eight: up to seven entries past count.
void smod64_neon_powers(uint64_t *X, uint32_t count, uint64_t b);
// Same result as smod64_vec_pow; touches nothing past count.
void smod64_neon_vec_pow(uint64_t *a, uint32_t count, uint64_t e);
// a[i] = a[i] * (prepared vector constant), eight per pass and the last four alone: up to three entries past
// count are multiplied too.
void smod64_neon_vec_mul_const(uint64_t *a, uint32_t count);
