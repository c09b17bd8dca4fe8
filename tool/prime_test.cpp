// Primality of a p below 2^56 by trial division and nine strong probable-prime tests on the support
// library's arithmetic (no division on the per-product path, so it is fast on 32-bit ARM too): about
// 1000 modular products, a few microseconds per number.
#include "tool/prime_test.h"

#include "support/mod64.h"

namespace {
constexpr uint32_t small_primes[] = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29, 31, 37, 41,
                                     43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 97};
constexpr uint64_t bases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23};

// n = 2^s * d + 1 with d odd: a^d = 1, or a^(2^i * d) = -1 for some i < s.
bool strong_probable_prime(uint64_t n, uint64_t a, uint64_t d, int s) {
  uint64_t x = powmod64(a, d);
  if (x == 1 || x == n - 1) return true;
  for (int i = 1; i < s; i++) {
    x = sqrmod64(x);
    if (x == n - 1) return true;
  }
  return false;
}
}  // namespace

bool is_prime(uint64_t n) {
  if (n < 2) return false;
  for (uint32_t q : small_primes)
    if (n % q == 0) return n == q;
  if (n < 97 * 97) return true;
  mod64_init(n);
  uint64_t d = n - 1;
  int s = 0;
  for (; (d & 1) == 0; s++) d >>= 1;
  for (uint64_t a : bases)
    if (!strong_probable_prime(n, a, d, s)) return false;
  return true;
}
