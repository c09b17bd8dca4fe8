// Legendre symbol tables: a term k*b^n+c with all n even (odd) can only be divisible by p when -c*k
// (-c*k*b) is a quadratic residue mod p, which depends only on p mod 4|D|. Per sequence one bit table indexed
// by ((p-1)/2) mod w answers that for every prime; with -x the symbols are evaluated per prime instead.
#pragma once
#include <cstdint>

uint32_t square_free_part(uint32_t x);
// How many times in a row x is a perfect square (at most 5).
uint32_t square_depth(uint32_t x);
// 0 when every subsequence of sequence i has an even d, 1 when every one has an odd d, 2 otherwise.
uint32_t seq_parity(uint32_t i);
// Jacobi symbol (a/n) for odd n > 0: +1, -1, or 0 when they share a factor.
int jacobi_symbol(int64_t a, uint64_t n);
// Sets bit j of table, for j < w, exactly when jacobi_symbol(d, 2j+1) is +1, or, with d_or non-zero, when
// jacobi_symbol(d_or, 2j+1) is; the other bits of the w bits' words are cleared. |d|, |d_or| < 2^31; the
// set-up takes time and memory (q/8 bytes) in proportion to the largest odd prime q of d and d_or.
void fill_jacobi_table(uint32_t *table, uint32_t w, int64_t d, int64_t d_or);

// Builds every sequence's table (or, with -x, its value and parity class); with a name, first takes the
// tables that cache file holds for these sequences.
void build_legendre_tables(const char *cache_name);
// Writes every table to the cache file name (legendre_cache.h); when it is written, frees them and takes
// them again from the file, so that processes sharing the directory share the mapped file.
void save_cache_file(const char *name);
// Frees the allocated tables (mapped ones stay mapped) and detaches every table.
void free_legendre_tables();

// The filter for one odd prime: seq_eligible[i] = 1 when sequence i can have a term divisible by p.
// Returns the number of eligible sequences.
uint32_t legendre_filter(uint64_t p, uint8_t *seq_eligible);

// x mod w with recip = floor((2^64-1)/w), for the per-prime table index ((p-1)/2) mod w without a 64-bit
// division (slow on 32-bit ARM): the quotient from the high product is exact or one short. The high half
// is formed from 32x32-bit products, as 32-bit ARM has no 128-bit type.
inline uint32_t legendre_index(uint64_t x, uint32_t w, uint64_t recip) {
  uint64_t al = static_cast<uint32_t>(x), ah = x >> 32, bl = static_cast<uint32_t>(recip), bh = recip >> 32;
  uint64_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
  uint64_t mid = (ll >> 32) + static_cast<uint32_t>(lh) + static_cast<uint32_t>(hl);
  uint64_t q = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  uint64_t r = x - q * w;
  return static_cast<uint32_t>(r >= w ? r - w : r);
}
