// Reference modular arithmetic and test primes; nothing here shares code with support/mod64.
#include "common/modular_reference.h"

#include <random>

// r stays below p, so 2r and r + a are below 2p and one subtraction reduces either. With a = 5, b
// = 3, p = 7, r goes 5, then 10 - 7 = 3, then 8 - 7 = 1.
uint64_t ref_mulmod_double_add(uint64_t a, uint64_t b, uint64_t p) {
  uint64_t r = 0;
  for (int bit = 63; bit >= 0; --bit) {
    r <<= 1;
    if (r >= p) r -= p;
    if ((b >> bit) & 1) {
      r += a;
      if (r >= p) r -= p;
    }
  }
  return r;
}

bool is_prime_u64(uint64_t n) {
  static const uint64_t bases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
  if (n < 2) return false;
  for (uint64_t q : bases) {
    // A base itself is prime; past this loop n is odd and no base is 0 modulo n.
    if (n % q == 0) return n == q;
  }
  for (uint64_t q = 41; q < 1000 && q * q <= n; q += 2) {
    if (n % q == 0) return false;
  }
  // With n - 1 = d*2^r, a prime n gives a^d = 1, or reaches n - 1 within r - 1 squarings.
  uint64_t d = n - 1;
  int r = 0;
  while ((d & 1) == 0) d >>= 1, ++r;
  for (uint64_t a : bases) {
    uint64_t x = ref_powmod(a % n, d, n);
    if (x == 1 || x == n - 1) continue;
    bool composite = true;
    for (int i = 1; i < r && composite; ++i) {
      x = ref_mulmod(x, x, n);
      if (x == n - 1) composite = false;
    }
    if (composite) return false;
  }
  return true;
}

uint64_t prime_above(uint64_t n) {
  do ++n;
  while (!is_prime_u64(n));
  return n;
}

// Needs n above 2, or the count runs past 0.
uint64_t prime_below(uint64_t n) {
  do --n;
  while (!is_prime_u64(n));
  return n;
}

uint64_t ref_floor_recip(uint64_t p) {
  // p must be nonzero for this to end; 727 gives s = 55.
  int s = 1;
  while (((p << (s - 1)) >> 63) == 0) ++s;
  uint64_t d = p << s;  // divisor 2^64 + d
  // Restoring division of 2^128; the remainder stays below 2^65 + 2^64, held as (rh, rl).
  uint64_t rh = 0, rl = 0, q = 0;
  for (int bit = 128; bit >= 0; --bit) {
    rh = (rh << 1) | (rl >> 63);
    rl = (rl << 1) | (bit == 128 ? 1 : 0);
    bool ge = rh > 1 || (rh == 1 && rl >= d);
    if (ge) {
      // The borrow depends on rl before d is taken off it.
      rh -= 1 + (rl < d ? 1 : 0);
      rl -= d;
      // Quotient bit 64 arises only when p is a power of two.
      if (bit < 64) q |= uint64_t(1) << bit;
    }
  }
  return q;
}

const std::vector<uint64_t> &modulus_test_primes() {
  static const std::vector<uint64_t> primes = [] {
    std::vector<uint64_t> v;
    uint64_t p = 720;
    for (int i = 0; i < 4; ++i) v.push_back(p = prime_above(p));
    for (int k = 10; k <= 56; ++k) {
      uint64_t two_k = uint64_t(1) << k;
      if (k > 10) v.push_back(prime_below(two_k));
      if (k < 56) v.push_back(prime_above(two_k));
    }
    std::mt19937_64 rng(20240603);
    for (int bits = 10; bits <= 56; ++bits) {
      uint64_t top = uint64_t(1) << (bits - 1);
      for (int i = 0; i < 3; ++i) {
        uint64_t start = top | (rng() & (top - 1));
        uint64_t q = prime_above(start);
        // The search upwards may cross 2^bits and lengthen q.
        if (q >> bits) q = prime_below(start);
        if (q > 720) v.push_back(q);
      }
    }
    return v;
  }();
  return primes;
}

// Needs p below 2^63, as a shift by 64 is undefined; 0 gives 0.
int bit_length(uint64_t p) {
  int n = 0;
  while (p >> n) ++n;
  return n;
}
