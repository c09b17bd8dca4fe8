// Scalar modular arithmetic modulo the current prime: the per-prime record (Newton reciprocal), powers,
// the inverse and the Legendre symbol of 32-bit numbers, and the scaled-form loops.
#include "support/mod64.h"

mod64_init_data mod64_data;

void mod64_init(uint64_t p) {
  mod64_init_data &m = mod64_data;
  uint32_t s = static_cast<uint32_t>(mod64_clz(p)) + 1;
  uint64_t d = p << s;  // p * 2^s = 2^64 + d
  // Newton steps x <- x*(2 - D*x) for 1/D, D = 1 + d/2^64, in 0.64 fixed point, from below: 2^63 is
  // below every 1/D, and seven steps double the correct bits from one to beyond 64.
  uint64_t x = uint64_t(1) << 63;
  for (int i = 0; i < 7; ++i) {
    uint64_t t = x + mod64_hi64(x, d);
    uint64_t e = 0 - t;
    x += mod64_hi64(x, e);
  }
  m.recip = x;
  m.p = p;
  m.norm = s;
  m.four_p = 4 * p;
  m.scaled_p = p << (s - 2);
  m.quot_mask = ~((uint64_t(1) << (s - 4)) - 1);
  // A constant prepared for the previous modulus is meaningless now.
  m.scaled_quot = m.scaled_b = 0;
}

uint64_t powmod64(uint64_t b, uint64_t e) {
  uint64_t r = 1;
  for (;;) {
    if (e & 1)
      r = mulmod64(r, b);
    else if (e == 0)
      return r;
    b = sqrmod64(b);
    e >>= 1;
  }
}

// Extended Euclid on (p, a), carrying only the cofactor of a; its sign alternates with every step.
uint64_t invmod32_64(uint32_t a, int32_t sign, uint64_t p) {
  // The loop below would return p - p for a = 1, whose remainder is 0 at once.
  if (a == 1) return sign > 0 ? p - 1 : 1;
  uint64_t u_prev = 1, u = p / a;
  uint32_t r = static_cast<uint32_t>(p % a);
  while (r > 1) {
    // Quotients are nearly always small: a few subtractions are cheaper than a division.
    uint32_t q = 0, rest = a;
    while (q < 9 && rest >= r) rest -= r, ++q;
    if (rest >= r) q += rest / r, rest %= r;
    uint64_t u_new = q * u + u_prev;
    a = r;
    r = rest;
    u_prev = u;
    u = u_new;
    sign = -sign;
  }
  return sign > 0 ? u : p - u;
}

// The Jacobi symbol by quadratic reciprocity; for prime p it is the Legendre symbol.
int legendre32_64(int32_t a, uint64_t p) {
  int r = 1;
  uint32_t n = static_cast<uint32_t>(a);
  if (a < 0) {
    n = 0u - n;  // also right for INT32_MIN
    if ((p & 3) == 3) r = -r;
  }
  uint32_t p8 = static_cast<uint32_t>(p & 7);
  while ((n & 1) == 0) {
    n >>= 1;
    if (p8 == 3 || p8 == 5) r = -r;
  }
  if ((n & 3) == 3 && (p & 3) == 3) r = -r;
  uint32_t x = static_cast<uint32_t>(p % n);
  while (x != 0) {
    while ((x & 1) == 0) {
      x >>= 1;
      if ((n & 7) == 3 || (n & 7) == 5) r = -r;
    }
    if ((x & 3) == 3 && (n & 3) == 3) r = -r;
    uint32_t t = n % x;
    n = x;
    x = t;
  }
  return r;
}

// Prepares b as the scaled constant and returns it with the modulus, for the loops here.
static inline smod64_const set_const(uint64_t b) {
  const smod64_const c = smod64_prepare(b, smod64_get_const());
  mod64_data.scaled_b = c.b;
  mod64_data.scaled_quot = c.quot;
  return c;
}

void smod64_set_const(uint64_t b) { set_const(b); }

// X squared, and X times the multiplier of m, with the modulus of base: the loops below make multipliers as
// they go, and 32-bit ARM's step reads the modulus through its record's address, which must then be one that
// stays in memory (base), not each new multiplier's.
static inline uint64_t square(uint64_t X, const smod64_const &base) {
  const smod64_const c = smod64_prepare_scaled(X, base);
  return smod64_step_by(X, base, c.b, c.quot);
}

static inline uint64_t times(uint64_t X, const smod64_const &m, const smod64_const &base) {
  return smod64_step_by(X, base, m.b, m.quot);
}

void smod64_powers(uint64_t *X, uint32_t count, uint64_t b) {
  const smod64_const c = set_const(b);
  if (count < 2) return;
  uint32_t i = 1;
  if (count >= 16) {
    // Four interleaved chains X[i] = X[i-4] * b^4: each product no longer waits for the one before it,
    // which makes a long run about three times faster. The residues are exact, so they are the very
    // values of the single chain; the prepared constant stays b.
    for (; i < 4; ++i) X[i] = smod64_step(X[i - 1], c);
    const uint64_t b2 = smod64_step(smod64_scale(b), c);
    const smod64_const c4 = smod64_prepare_scaled(square(b2, c), c);
    uint64_t x0 = X[0], x1 = X[1], x2 = X[2], x3 = X[3];
    for (; i + 4 <= count; i += 4) {
      x0 = times(x0, c4, c);
      x1 = times(x1, c4, c);
      x2 = times(x2, c4, c);
      x3 = times(x3, c4, c);
      X[i] = x0;
      X[i + 1] = x1;
      X[i + 2] = x2;
      X[i + 3] = x3;
    }
  }
  for (; i < count; ++i) X[i] = smod64_step(X[i - 1], c);
}

// Square-and-multiply from the highest exponent bit down; a squaring prepares the residue as its own
// multiplier.
static uint64_t pow_scaled(uint64_t X, uint64_t e, const smod64_const &base) {
  if (e == 0) return smod64_one();
  if (e == 1) return X;
  smod64_const cx = smod64_prepare_scaled(X, base);
  uint64_t r = X;
  for (int bit = 62 - mod64_clz(e); bit >= 0; --bit) {
    r = square(r, base);
    if ((e >> bit) & 1) r = times(r, cx, base);
  }
  return r;
}

uint64_t smod64_pow(uint64_t X, uint64_t e) { return pow_scaled(X, e, smod64_get_const()); }

// Four exponentiations to one exponent e >= 2, interleaved: a single chain waits for every product before
// the next, four chains fill that wait with each other's work (the kernel's power-residue stage ran 2.2
// times faster for it on x86-64).
static void pow4_scaled(uint64_t *a, uint64_t e, const smod64_const &base) {
  const smod64_const c0 = smod64_prepare_scaled(a[0], base), c1 = smod64_prepare_scaled(a[1], base);
  const smod64_const c2 = smod64_prepare_scaled(a[2], base), c3 = smod64_prepare_scaled(a[3], base);
  uint64_t r0 = a[0], r1 = a[1], r2 = a[2], r3 = a[3];
  for (int bit = 62 - mod64_clz(e); bit >= 0; --bit) {
    r0 = square(r0, base);
    r1 = square(r1, base);
    r2 = square(r2, base);
    r3 = square(r3, base);
    if ((e >> bit) & 1) {
      r0 = times(r0, c0, base);
      r1 = times(r1, c1, base);
      r2 = times(r2, c2, base);
      r3 = times(r3, c3, base);
    }
  }
  a[0] = r0, a[1] = r1, a[2] = r2, a[3] = r3;
}

void smod64_vec_pow(uint64_t *a, uint32_t count, uint64_t e) {
  smod64_const base = smod64_get_const();
  uint32_t i = 0;
  if (e >= 2) {
    for (; i + 4 <= count; i += 4) pow4_scaled(a + i, e, base);
    if (i < count) {
      // The last few in a padded group of four, so that nothing past count is touched.
      uint64_t group[4] = {smod64_one(), smod64_one(), smod64_one(), smod64_one()};
      for (uint32_t k = i; k < count; ++k) group[k - i] = a[k];
      pow4_scaled(group, e, base);
      for (uint32_t k = i; k < count; ++k) a[k] = group[k - i];
      return;
    }
  }
  for (; i < count; ++i) a[i] = pow_scaled(a[i], e, base);
}

uint64_t smod64_pow8(uint64_t X) {
  smod64_const base = smod64_get_const();
  for (int i = 0; i < 3; ++i) X = square(X, base);
  return X;
}

// Each entry loaded, stepped and stored in turn: the steps are independent, so the processor overlaps them
// anyway, and on 32-bit ARM a value in flight needs no spill.
void smod64_vec_mul_const(uint64_t *a, uint32_t count) {
  const smod64_const c = smod64_get_const();
  for (uint32_t i = 0; i < count; i += 4) {
    a[i] = smod64_step(a[i], c);
    a[i + 1] = smod64_step(a[i + 1], c);
    a[i + 2] = smod64_step(a[i + 2], c);
    a[i + 3] = smod64_step(a[i + 3], c);
  }
}
