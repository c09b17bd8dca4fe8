// Independent modular arithmetic, the one reference of every test (the library's arithmetic, the sieves'
// brute force): products (a wide product where the host has one; on 32-bit ARM 8-bit Horner chunks with
// 64-bit remainders below 2^56, doubling and adding above), powers, a deterministic Miller-Rabin test, and
// the set of primes that exercise the arithmetic's edges. Inline where the brute force spends its time.
#pragma once
#include <cstdint>
#include <vector>

// a*b mod p for a, b < p < 2^62, by doubling and adding.
uint64_t ref_mulmod_double_add(uint64_t a, uint64_t b, uint64_t p);
// The same (a, b < p): directly below 2^32, else through unsigned __int128 where the compiler has it.
inline uint64_t ref_mulmod(uint64_t a, uint64_t b, uint64_t p) {
  if (p < (1ULL << 32)) return a * b % p;
#ifdef __SIZEOF_INT128__
  return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b % p);
#else
  if (p >> 56 != 0) return ref_mulmod_double_add(a, b, p);
  // p < 2^56: r < 2^56 so r << 8 fits, and a * (8-bit chunk) < 2^64.
  uint64_t r = 0;
  for (int shift = 56; shift >= 0; shift -= 8) {
    r = (r << 8) % p;
    r = (r + a * ((b >> shift) & 0xFF) % p) % p;
  }
  return r;
#endif
}
// b^e mod p, right to left.
inline uint64_t ref_powmod(uint64_t b, uint64_t e, uint64_t p) {
  uint64_t r = 1 % p;
  b %= p;
  for (; e != 0; e >>= 1) {
    if (e & 1) r = ref_mulmod(r, b, p);
    b = ref_mulmod(b, b, p);
  }
  return r;
}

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
