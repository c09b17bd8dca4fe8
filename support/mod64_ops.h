// One record per arithmetic variant of the scaled form: the array operations that a kernel runs a prime's
// powers, common-exponent exponentiations and multiplications by one constant through, with the preparation
// of the modulus each needs and the primes it takes. Every variant gives the exact scaled residues, so a
// kernel written against the record finds the same factors whichever variant it runs; they differ only in
// speed and in the entries past the logical end that a loop may write (the arrays are padded for that:
// alloc_vector_u64). A kernel is handed its record once per run (support/code_path.h), never a function
// pointer at a time.
//
// Measured on the baby-step giant-step kernel (bench/paths_run.sh's sieve near p = 10^12, per prime, set-up
// subtracted) against the build that set five function pointers per variant, or per prime on the fast path:
// callgrind on x86-64 counts 11 to 30 instructions more of 41,000 to 190,000 (at most 0.05%) on every path;
// qemu-arm (cortex-a15) 0.1% fewer guest instructions on the scalar path and 0.2% fewer on NEON; whole runs
// alternated on the shared machine, 15 pairs a path, took 1.00 to 1.02 times as long (medians; the spread of a
// pair is 0.8 to 1.2).
#pragma once
#include <cstdint>

struct mod64_ops {
  const char *name;
  uint64_t p_limit;       // the primes it takes: p < p_limit
  bool needs_avx2_fma;    // run only where detect_avx2_fma() says the processor has both
  void (*init)(uint64_t p);  // prepares p for these operations and for the scalar ones of support/mod64.h
  // X[i] = X[i-1] * b (scaled) for i = 1 .. count-1, X[0] given; b (plain) stays prepared as the scalar
  // scaled constant (smod64_set_const).
  void (*powers)(uint64_t *X, uint32_t count, uint64_t b);
  uint32_t powers_overrun;  // entries past count that powers may write
  // a[i] = a[i]^e (scaled) in place; nothing past count is touched.
  void (*vec_pow)(uint64_t *a, uint32_t count, uint64_t e);
  // Prepares the plain residue b as the multiplier of vec_mul_const.
  void (*set_const)(uint64_t b);
  // a[i] = a[i] * b (scaled) in place over whole groups of mul_group entries: up to mul_group - 1 entries past
  // count are multiplied too.
  void (*vec_mul_const)(uint64_t *a, uint32_t count);
  uint32_t mul_group;
};

extern const mod64_ops mod64_scalar_ops;      // support/mod64.h
extern const mod64_ops mod64_neon_ops;        // support/mod64_neon.h: NEON, or its portable twin
extern const mod64_ops mod64_montgomery_ops;  // the scalar loops with support/mod64_mont.h's exponentiation
extern const mod64_ops mod64_fma_ops;         // support/mod64_fma.h's portable twin, p < 2^50
extern const mod64_ops mod64_avx2_ops;        // the same loops on AVX2

// Every variant, for the tests and the benchmarks.
extern const mod64_ops *const mod64_variants[5];
