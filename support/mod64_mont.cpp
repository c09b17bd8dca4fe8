// Montgomery exponentiation (support/mod64_mont.h).
#include "support/mod64_mont.h"

#include "support/mod64.h"

namespace {

struct montgomery {
  uint64_t p;
  uint64_t neg_inv;  // -p^-1 mod 2^64
};

// (hi*2^64 + lo) / 2^64 mod p for a value below p^2: q*p clears the low word, whose carry is 1 exactly
// when lo is not 0; the sum is below 2p.
inline uint64_t redc(uint64_t hi, uint64_t lo, const montgomery &m) {
  uint64_t q = lo * m.neg_inv;
  uint64_t t = hi + mod64_hi64(q, m.p) + (lo != 0);
  return t >= m.p ? t - m.p : t;
}

inline uint64_t mont_mul(uint64_t a, uint64_t b, const montgomery &m) { return redc(mod64_hi64(a, b), a * b, m); }

}  // namespace

void smod64_mont_vec_pow(uint64_t *a, uint32_t count, uint64_t e) {
  if (e == 1) return;
  if (e == 0) {
    for (uint32_t i = 0; i < count; ++i) a[i] = smod64_one();
    return;
  }
  const uint64_t p = mod64_data.p;
  montgomery m{p, 0};
  uint64_t inv = p;  // right to 3 bits for odd p; each Newton step doubles them
  for (int i = 0; i < 5; ++i) inv *= 2 - p * inv;
  m.neg_inv = 0 - inv;
  const uint64_t r2 = mulmod64((0 - p) % p, (0 - p) % p);  // 2^128 mod p
  const int shift = static_cast<int>(mod64_data.norm) - 2;
  const int top = 62 - __builtin_clzll(e);
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint64_t b0 = mont_mul(a[i] >> shift, r2, m), b1 = mont_mul(a[i + 1] >> shift, r2, m);
    const uint64_t b2 = mont_mul(a[i + 2] >> shift, r2, m), b3 = mont_mul(a[i + 3] >> shift, r2, m);
    uint64_t x0 = b0, x1 = b1, x2 = b2, x3 = b3;
    for (int bit = top; bit >= 0; --bit) {
      x0 = mont_mul(x0, x0, m);
      x1 = mont_mul(x1, x1, m);
      x2 = mont_mul(x2, x2, m);
      x3 = mont_mul(x3, x3, m);
      if ((e >> bit) & 1) {
        x0 = mont_mul(x0, b0, m);
        x1 = mont_mul(x1, b1, m);
        x2 = mont_mul(x2, b2, m);
        x3 = mont_mul(x3, b3, m);
      }
    }
    a[i] = redc(0, x0, m) << shift;
    a[i + 1] = redc(0, x1, m) << shift;
    a[i + 2] = redc(0, x2, m) << shift;
    a[i + 3] = redc(0, x3, m) << shift;
  }
  for (; i < count; ++i) a[i] = smod64_pow(a[i], e);
}
