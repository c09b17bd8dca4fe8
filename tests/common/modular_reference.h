// Independent modular arithmetic for checking the library's: multiplication by doubling and adding (no
// 128-bit type, so it runs on 32-bit ARM too; a wide product where the host has one), powers, a
// deterministic Miller-Rabin test, and the set of primes that exercise the arithmetic's edges.
#pragma once
#include <cstdint>
#include <vector>

// a*b mod p for a, b < p < 2^62, by doubling and adding.
uint64_t ref_mulmod_double_add(uint64_t a, uint64_t b, uint64_t p);
// The same, through unsigned __int128 where the compiler has it.
uint64_t ref_mulmod(uint64_t a, uint64_t b, uint64_t p);
// b^e mod p (b reduced), right to left.
uint64_t ref_powmod(uint64_t b, uint64_t e, uint64_t p);

// Deterministic for every 64-bit n (first twelve primes as bases).
bool is_prime_u64(uint64_t n);
uint64_t prime_above(uint64_t n);  // smallest prime > n
uint64_t prime_below(uint64_t n);  // largest prime < n

// The bit length of p, and x in the library's scaled form for modulus p: x*2^(s-2), s = leading zeros + 1.
int bit_length(uint64_t p);
inline uint64_t scaled(uint64_t x, uint64_t p) { return x << (63 - bit_length(p)); }

// floor(2^128 / (p * 2^s)), s = leading zeros of p + 1, by long division with shifts and subtractions.
uint64_t ref_floor_recip(uint64_t p);

// Odd primes 720 < p < 2^56 for the arithmetic's edges: the first primes above 720, the primes on either
// side of every power of two from 2^10 to 2^56 (so around 2^31, 2^32 and just below 2^56), and three random
// primes of every bit length.
const std::vector<uint64_t> &modulus_test_primes();
