// The Cullen/Woodall kernel: for one prime p, every remaining term n*b^n+c that p divides. For p not
// dividing b and n < p, p | n*b^n+c exactly when n = -c*b^-n (mod p), so each list keeps X(n) = -c*b^-n and
// walks its sorted exponents from the top down, multiplying X by b^(N[j+1]-N[j]) (one entry of a per-prime
// power table T) and comparing it with N[j] after every step. The scalar variant walks each list as two
// interleaved streams, the vector variant (kernel_neon.cpp) as six; both report the same hits.
#pragma once
#include <cstdint>

// The variants: build_kernel_tables* once per run (after the term tables, with p_min the resume point),
// sieve_prime* for every prime of the range, free_kernel_tables at the end of the run.
void build_kernel_tables();
void sieve_prime(uint64_t p);
void build_kernel_tables_neon();
void sieve_prime_neon(uint64_t p);
void free_kernel_tables();

// ---- shared by the two variants ----

// A table power b^(gmul*(g+1)) mod p as the multiplier of the scaled step: w = B' (x + p, or x + 2p to reach
// the bit length of p) and its quotient factor W = hi64(w*2^(s-2) * (recip + 14)); the vector variant keeps
// the low word of W halved.
struct table_entry {
  uint64_t w, wq;
};

extern table_entry *T;  // gmax + 4 entries, 64-byte aligned
extern int oldclzp;     // normalisation count of the p the scaled exponents were made for

// Memory of the kernel, 64-byte aligned; a size the process cannot have ends the program with a message.
void *kernel_alloc(uint64_t bytes, const char *what);
// T's shape and the ladder (from the gap indices in use); oldclzp from p_min.
void prepare_power_table();
// T for the prime prepared by mod64_init: the direct part by repeated multiplication, the rest by the ladder.
void fill_power_table(bool halved_quotients);
// The power that moves a stream down to entry index of list: &T[G[list][index]] (T itself for the top
// entry, which has no step below it).
const table_entry *step_power(int list, uint32_t index);
// The plain residue of T[g].
uint64_t table_power(uint32_t g);
// b^-1 mod p.
uint64_t inverse_base(uint64_t p);
// X for entry index of list: -c * u^N[index] (plain).
uint64_t start_value(int list, uint32_t index, uint64_t u, uint64_t p);
// Compares the plain X of entries top, top-1, ..., bottom+1 with their exponents and moves X down to
// bottom; returns X of entry bottom (not compared).
uint64_t walk_singles(int list, uint32_t top, uint32_t bottom, uint64_t X);
// Releases the vector variant's streams (kernel_neon.cpp).
void free_neon_blocks();
// A list too short for one record of the variant, walked with plain multiplications.
void walk_plain(int list, uint64_t u, uint64_t p);
// n scaled for the current normalisation count e: n * 2^(e-2).
inline uint64_t scaled_exponent(uint32_t n, int e) { return static_cast<uint64_t>(n) << (e - 2); }

// Hits of the current prime are collected and reported at its end in increasing order of (list, index),
// so that both variants write the same factors file.
void add_hit(int list, uint32_t index);
void report_hits(uint64_t p);
