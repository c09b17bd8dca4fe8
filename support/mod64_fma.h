// Scaled modular arithmetic in double precision for primes below 2^50, the x86-64 fast path's vector
// arithmetic: residues travel as exact doubles, a product a*b is split exactly into its rounded value and
// its rounding error by one fused multiply-subtract, and a quotient rounded to the nearest integer leaves
// a remainder in (-p, p) that one conditional addition of p brings into [0, p). Results are the exact
// residues, so the kernels' scaled arrays come out the same as on every other path.
// Two builds of one source (support/mod64_fma_loops.h): the AVX2 twin (four lanes per instruction, only on
// a processor with AVX2 and FMA) and the portable twin (the same operations lane by lane, for the tests and
// processors without AVX2).
// Measured (bench/mod64_bench, p near 2^40, AMD EPYC with AVX2, shared machine): AVX2 0.48 ns per element
// of the multiplication by a constant, 0.44 ns per power, 0.48 ns per multiplication of the common-exponent
// exponentiation; the scalar scaled forms 2.30, 1.92 and 2.21 ns. The portable twin calls the C library's
// fma and takes about 14 ns: it is there to be exact, not fast.
#pragma once
#include <cstdint>

#include "support/mod64.h"

// Largest prime limit of this arithmetic: a*b < 2^100 keeps the remainder's parts exact in 53 bits.
constexpr uint64_t mod64_fma_limit = uint64_t(1) << 50;

struct mod64_fma_init_data {
  double p;           // the modulus
  double pinv;        // 1/p, rounded
  double const_b;     // the prepared constant b
  double const_quot;  // b * pinv, rounded
  int shift;          // s - 2: scaled residue X = x << shift
};

// The current modulus for this arithmetic.
extern mod64_fma_init_data mod64_fma_data;

// mod64_init(p), then the double-precision record, for p < mod64_fma_limit.
void mod64_fma_init(uint64_t p);
// Prepares the plain residue b for smod64_fma_vec_mul_const / smod64_avx2_vec_mul_const (and, like the other
// constants of the kernels, as the scalar scaled constant).
void smod64_fma_set_const(uint64_t b);

// Portable twin. The same results as smod64_powers (touching nothing past count, preparing b as the scalar
// scaled constant), as smod64_vec_pow (touching nothing past count) and as smod64_vec_mul_const for the
// constant of smod64_fma_set_const (four entries per pass: up to three past count are multiplied too).
void smod64_fma_powers(uint64_t *X, uint32_t count, uint64_t b);
void smod64_fma_vec_pow(uint64_t *a, uint32_t count, uint64_t e);
void smod64_fma_vec_mul_const(uint64_t *a, uint32_t count);

// AVX2 twin: identical results; call only when detect_avx2_fma() says the processor has both.
void smod64_avx2_powers(uint64_t *X, uint32_t count, uint64_t b);
void smod64_avx2_vec_pow(uint64_t *a, uint32_t count, uint64_t e);
void smod64_avx2_vec_mul_const(uint64_t *a, uint32_t count);
