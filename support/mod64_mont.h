// Montgomery exponentiation of scaled residues for the fast path's primes at and above 2^50 (and processors
// without AVX2): each residue goes into Montgomery form (x * 2^64 mod p), is squared and multiplied there
// with one 64x64-bit product and one reduction per step (unsigned __int128 where the compiler has it),
// four independent chains at a time, and comes back exact. Valid for every odd p below 2^63.
#pragma once
#include <cstdint>

// The same result as smod64_vec_pow (a[i] = a[i]^e in place, scaled); touches nothing past count.
void smod64_mont_vec_pow(uint64_t *a, uint32_t count, uint64_t e);
