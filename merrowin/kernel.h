// The Cullen/Woodall kernel: for one prime p, every remaining term n*b^n+c that p divides. For p not
// dividing b and n < p, p | n*b^n+c exactly when n = -c*b^-n (mod p), so each list keeps X(n) = -c*b^-n and
// walks its sorted exponents from the top down, multiplying X by b^(exponents[j+1]-exponents[j]) (one entry
// of the per-prime power table, power_table.h) and comparing it with exponents[j] after every step. The
// scalar variant (kernel_scalar.cpp) walks each list as four independent streams, the vector variant
// (kernel_neon.cpp) as eight, the fast variant of x86-64 (kernel_fast.cpp) as 24 streams in double-precision
// FMA lanes below 2^50 and as eight above; all report the same hits (kernel_hits.h).
#pragma once
#include <cstdint>

#include "support/code_path.h"

// A variant as the run drives it: build once per run for the run's code path (after the term tables, with
// p_min the resume point), sieve_prime for every prime of the range, release at the end of the run; each
// frees what it built.
struct cw_kernel {
  void (*build)(const code_path &path);
  void (*sieve_prime)(uint64_t p);
  void (*release)();
};

extern const cw_kernel cw_scalar_kernel;
extern const cw_kernel cw_neon_kernel;
extern const cw_kernel cw_fast_kernel;

// The variant of a code path.
const cw_kernel &cw_kernel_for(const code_path &path);
