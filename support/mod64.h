// Exact arithmetic modulo one odd prime p < 2^56 at a time, without any division on the per-product paths.
// Every product is reduced with a quotient estimated from a 64-bit reciprocal of the normalised modulus
// (found once per prime by Newton iteration) and corrected by at most one multiple of p. Long runs of
// multiplications by one constant use the scaled form X = x * 2^(s-2), where the estimate needs three
// 32x32-bit partial products, a fixed mask and a single conditional addition.
//
// On 32-bit ARM the high half and the scaled step are umaal assembly: smod64_vec_mul_const runs 115
// instructions per four entries with 5 stack accesses, against 218 with 44 for g++'s portable form; under
// qemu-arm (cortex-a15, bench/kernel_stages.py's sieve near p = 10^12, set-up subtracted) quorvel's scalar path
// went from 159,494 to 123,925 guest instructions per prime, its NEON path from 71,025 to 69,942.
//
// Everything here reads the one global record mod64_data, so only one modulus is current at a time.
// The hot helpers are static inline so that a vector (*_neon.cpp) includer keeps private copies.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Every modulus lies below 2^56: the scaled step's quotient estimate needs its s-4 >= 5 cleared bits.
constexpr uint32_t mod64_p_bits = 56;
constexpr uint64_t mod64_p_limit = uint64_t(1) << mod64_p_bits;

// The bias on recip in the scaled form's quotient factors W: it keeps the masked quotient estimate from ever
// falling below the true quotient, so that one conditional addition of P' corrects every step.
constexpr uint64_t smod64_quot_bias = 14;

struct mod64_init_data {
  uint64_t recip;        // floor(2^128 / (p * 2^s)) or one more, in [2^63, 2^64)
  uint64_t p;            // the modulus
  uint32_t norm;         // s = leading zeros of p + 1
  uint64_t four_p;       // 4p
  uint64_t scaled_p;     // P' = p * 2^(s-2), in [2^62, 2^63)
  uint64_t scaled_quot;  // quotient factor W of the prepared scaled constant
  uint64_t quot_mask;    // all ones except the low s-4 bits
  uint64_t scaled_b;     // representative B' of the prepared scaled constant, 2^L <= B' < 2^L + p
};

// The current modulus. A kernel may read recip, four_p, scaled_p, norm and quot_mask by name and prepare
// its multipliers itself (smod64_prepare).
extern mod64_init_data mod64_data;

// ---- 128-bit product pieces ----

// 32-bit ARM (v6 and later) has umaal, a 32x32-bit product plus two 32-bit addends: it sums a column of the
// 64x64-bit product without a carry, so the exact high half takes four multiplies. g++ forms it from none of
// the portable spellings (it keeps carries in extra registers and spills), hence the inline assembly.
#if !defined(__SIZEOF_INT128__) && defined(__arm__) && defined(__ARM_ARCH) && __ARM_ARCH >= 6
#define MOD64_ARM_UMAAL 1
#endif
// The scaled step's assembly loads pairs into any two registers, which only Thumb-2's ldrd allows.
#if defined(MOD64_ARM_UMAAL) && defined(__thumb2__)
#define MOD64_ARM_THUMB2_STEP 1
#endif

// Exact high half of a*b.
static inline uint64_t mod64_hi64(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
  return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64);
#elif defined(MOD64_ARM_UMAAL)
  // Columns: mid = hi(al*bl) + lo(al*bh) + ah*bl, whose high word carries into ah*bh + hi(al*bh).
  uint64_t h;
  uint32_t mid;
  asm("umull %Q[h], %[mid], %Q[a], %Q[b]\n\t"
      "umull %Q[h], %R[h], %Q[a], %R[b]\n\t"
      "umaal %[mid], %Q[h], %R[a], %Q[b]\n\t"
      "umaal %Q[h], %R[h], %R[a], %R[b]"
      : [h] "=&r"(h), [mid] "=&r"(mid)
      : [a] "r"(a), [b] "r"(b));
  return h;
#else
  uint64_t al = static_cast<uint32_t>(a), ah = a >> 32, bl = static_cast<uint32_t>(b), bh = b >> 32;
  uint64_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
  uint64_t mid = (ll >> 32) + static_cast<uint32_t>(lh) + static_cast<uint32_t>(hl);
  return hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
#endif
}

// High half without the low partial product: Ah*Bh + floor((Al*Bh + Ah*Bl) / 2^32), the cross products
// summed exactly. It is hi64 or one less.
static inline uint64_t mod64_th64(uint64_t a, uint64_t b) {
  uint64_t al = static_cast<uint32_t>(a), ah = a >> 32, bl = static_cast<uint32_t>(b), bh = b >> 32;
  uint64_t x = al * bh, sum = x + ah * bl;
  uint64_t carry = sum < x ? uint64_t(1) << 32 : 0;
  return ah * bh + (sum >> 32) + carry;
}

// The high product the quotient estimates use: exact where the processor has a wide multiply (one
// instruction) or umaal (four, one fewer than th64), else th64. The exact value is never below th64 and never
// above the true product, so every estimate that is correct with th64 stays correct with it.
static inline uint64_t mod64_est_hi64(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__) || defined(MOD64_ARM_UMAAL)
  return mod64_hi64(a, b);
#else
  return mod64_th64(a, b);
#endif
}

// est_hi64(a, a); where it is truncated the cross product is formed once and doubled by shifting one place less.
static inline uint64_t mod64_est_sqr_hi64(uint64_t a) {
#if defined(__SIZEOF_INT128__) || defined(MOD64_ARM_UMAAL)
  return mod64_hi64(a, a);
#else
  uint64_t al = static_cast<uint32_t>(a), ah = a >> 32;
  return ah * ah + ((al * ah) >> 31);
#endif
}

static inline int mod64_clz(uint64_t x) { return __builtin_clzll(x); }

// r = L - q*p lies in [-p, 2p): bring it into [0, p).
static inline uint64_t mod64_correct(uint64_t r, uint64_t p) {
  if (static_cast<int64_t>(r) < 0) r += p;
  if (static_cast<int64_t>(r - p) >= 0) r -= p;
  return r;
}

// ---- plain residues in [0, p) ----

// Prepares the odd prime p < mod64_p_limit for every operation below; drops the prepared constant.
void mod64_init(uint64_t p);

// a*b mod p for a, b in [0, p). Operands are offset by p so that zero can be normalised.
static inline uint64_t mulmod64(uint64_t a, uint64_t b) {
  const mod64_init_data &m = mod64_data;
  uint64_t a1 = a + m.p, b1 = b + m.p;
  int ca = mod64_clz(a1), cb = mod64_clz(b1);
  uint64_t h = mod64_est_hi64(a1 << ca, b1 << cb);
  uint64_t q = mod64_est_hi64(h, m.recip) >> (ca + cb - static_cast<int>(m.norm));
  return mod64_correct(a1 * b1 - q * m.p, m.p);
}

static inline uint64_t sqrmod64(uint64_t a) {
  const mod64_init_data &m = mod64_data;
  uint64_t a1 = a + m.p;
  int ca = mod64_clz(a1);
  uint64_t h = mod64_est_sqr_hi64(a1 << ca);
  uint64_t q = mod64_est_hi64(h, m.recip) >> (2 * ca - static_cast<int>(m.norm));
  return mod64_correct(a1 * a1 - q * m.p, m.p);
}

// b^e mod p; e = 0 gives 1.
uint64_t powmod64(uint64_t b, uint64_t e);

// a^-1 mod p for sign -1, -(a^-1) mod p for sign +1; 1 <= a < p, p prime.
uint64_t invmod32_64(uint32_t a, int32_t sign, uint64_t p);

// Legendre symbol (a/p) as +1 or -1; a non-zero, p odd and not dividing a.
int legendre32_64(int32_t a, uint64_t p);

// ---- scaled residues X = x * 2^(s-2), always fully reduced ----

static inline uint64_t smod64_scale(uint64_t x) { return x << (mod64_data.norm - 2); }
static inline uint64_t smod64_unscale(uint64_t X) { return X >> (mod64_data.norm - 2); }
static inline uint64_t smod64_one() { return uint64_t(1) << (mod64_data.norm - 2); }

// The modulus and one multiplier of the scaled step, as locals for loops: a store through a uint64_t
// pointer could alias the global record and would force the compiler to reload it.
struct smod64_const {
  uint64_t scaled_p, four_p, quot_mask;
  uint64_t b;      // B'
  uint64_t quot;   // W
};

// The modulus fields with the multiplier prepared by smod64_set_const.
static inline smod64_const smod64_get_const() {
  const mod64_init_data &m = mod64_data;
  return smod64_const{m.scaled_p, m.four_p, m.quot_mask, m.scaled_b, m.scaled_quot};
}

// recip with the bias of the quotient factors.
static inline uint64_t smod64_biased_recip() { return mod64_data.recip + smod64_quot_bias; }

// The multiplier for the plain residue b: B' = b + p, plus p again below 2^L (L the bit length of p), so that
// 2^L <= B' < 2^L + p, and W = hi64(B' * 2^(s-2) * (recip + bias)).
static inline smod64_const smod64_prepare(uint64_t b, smod64_const c) {
  const mod64_init_data &m = mod64_data;
  uint64_t b1 = b + m.p;
  if (b1 < (uint64_t(1) << (65 - m.norm))) b1 += m.p;
  c.b = b1;
  c.quot = mod64_hi64(b1 << (m.norm - 2), smod64_biased_recip());
  return c;
}

// The multiplier for the residue whose scaled form is X (as smod64_prepare of its plain value, but
// without unscaling): Y = X + P', plus P' again when bit 63 is clear, is B' * 2^(s-2).
static inline smod64_const smod64_prepare_scaled(uint64_t X, smod64_const c) {
  uint64_t y = X + c.scaled_p;
  y += c.scaled_p & ~static_cast<uint64_t>(static_cast<int64_t>(y) >> 63);
  c.b = y >> (mod64_data.norm - 2);
  c.quot = mod64_hi64(y, smod64_biased_recip());
  return c;
}

// One scaled step: X * B' for the multiplier B', W given apart (a power table's entry), with the modulus of c
// (its b and quot unused), exact.
static inline uint64_t smod64_step_by(uint64_t X, const smod64_const &c, uint64_t b, uint64_t quot) {
#if defined(MOD64_ARM_THUMB2_STEP)
  // The portable lines below in 22 instructions that keep everything in 12 registers: W's and B's registers
  // are reused once read, 4p and the mask are loaded from c as registers free up, and the correction masks
  // P' with r's sign by a shifted operand. g++ spent about 45 on the portable form, most of them spills.
  static_assert(offsetof(smod64_const, four_p) == 8 && offsetof(smod64_const, quot_mask) == 16);
  uint32_t t0, t1, t3;
  asm("adds %Q[x], %Q[x], %Q[p]\n\t"  // a = X + P'
      "adc %R[x], %R[x], %R[p]\n\t"
      "umull %[t0], %[t1], %Q[x], %Q[w]\n\t"  // q = hi64(a, W) as in mod64_hi64: (t3, t0)
      "umull %[t0], %[t3], %Q[x], %R[w]\n\t"
      "umaal %[t1], %[t0], %R[x], %Q[w]\n\t"
      "umaal %[t0], %[t3], %R[x], %R[w]\n\t"
      "ldrd %[t1], %Q[w], [%[c], #16]\n\t"  // q &= mask
      "and %[t0], %[t0], %[t1]\n\t"
      "and %[t3], %[t3], %Q[w]\n\t"
      "umull %[t1], %Q[w], %Q[x], %Q[b]\n\t"  // r = a * B': (w.lo, t1)
      "mla %Q[w], %Q[x], %R[b], %Q[w]\n\t"
      "mla %Q[w], %R[x], %Q[b], %Q[w]\n\t"
      "ldrd %Q[b], %R[b], [%[c], #8]\n\t"  // r -= q * 4p
      "mls %Q[w], %[t0], %R[b], %Q[w]\n\t"
      "mls %Q[w], %[t3], %Q[b], %Q[w]\n\t"
      "umull %Q[b], %R[b], %[t0], %Q[b]\n\t"
      "subs %[t1], %[t1], %Q[b]\n\t"
      "sbc %Q[w], %Q[w], %R[b]\n\t"
      "and %Q[x], %Q[p], %Q[w], asr #31\n\t"  // r + (P' where r < 0)
      "and %R[x], %R[p], %Q[w], asr #31\n\t"
      "adds %Q[x], %Q[x], %[t1]\n\t"
      "adc %R[x], %R[x], %Q[w]"
      : [x] "+r"(X), [w] "+r"(quot), [b] "+r"(b), [t0] "=&r"(t0), [t1] "=&r"(t1), [t3] "=&r"(t3)
      : [p] "r"(c.scaled_p), [c] "r"(&c), "m"(c.four_p), "m"(c.quot_mask)
      : "cc");
  return X;
#else
  uint64_t a = X + c.scaled_p;
  uint64_t q = mod64_est_hi64(a, quot) & c.quot_mask;
  uint64_t r = a * b - q * c.four_p;
  return r + (c.scaled_p & static_cast<uint64_t>(static_cast<int64_t>(r) >> 63));
#endif
}

// One scaled step: X * b for the multiplier in c, exact.
static inline uint64_t smod64_step(uint64_t X, const smod64_const &c) { return smod64_step_by(X, c, c.b, c.quot); }

// One scaled step by the multiplier whose B' and W lie at the byte offsets b_at and quot_at of the record at m
// (a power table's entry), with the modulus of c. On 32-bit ARM the step loads them itself as registers free
// up, so a loop over records needs only the record's address in a register.
template <size_t b_at, size_t quot_at>
static inline uint64_t smod64_step_at(uint64_t X, const smod64_const &c, const void *m) {
#if defined(MOD64_ARM_THUMB2_STEP)
  static_assert(offsetof(smod64_const, four_p) == 8 && offsetof(smod64_const, quot_mask) == 16);
  static_assert(quot_at == b_at + 8, "ldrd of B' and W");
  uint32_t w0, w1, t0, t1, t2, t3;
  asm("adds %Q[x], %Q[x], %Q[p]\n\t"  // a = X + P'
      "adc %R[x], %R[x], %R[p]\n\t"
      "ldrd %[w0], %[w1], [%[m], %[qa]]\n\t"  // q = hi64(a, W): (t3, t0)
      "umull %[t0], %[t1], %Q[x], %[w0]\n\t"
      "umull %[t0], %[t3], %Q[x], %[w1]\n\t"
      "umaal %[t1], %[t0], %R[x], %[w0]\n\t"
      "umaal %[t0], %[t3], %R[x], %[w1]\n\t"
      "ldrd %[t1], %[w0], [%[c], #16]\n\t"  // q &= mask
      "and %[t0], %[t0], %[t1]\n\t"
      "and %[t3], %[t3], %[w0]\n\t"
      "ldrd %[w0], %[w1], [%[m], %[ba]]\n\t"  // r = a * B': (t2, t1)
      "umull %[t1], %[t2], %Q[x], %[w0]\n\t"
      "mla %[t2], %Q[x], %[w1], %[t2]\n\t"
      "mla %[t2], %R[x], %[w0], %[t2]\n\t"
      "ldrd %[w0], %[w1], [%[c], #8]\n\t"  // r -= q * 4p
      "mls %[t2], %[t0], %[w1], %[t2]\n\t"
      "mls %[t2], %[t3], %[w0], %[t2]\n\t"
      "umull %[w0], %[w1], %[t0], %[w0]\n\t"
      "subs %[t1], %[t1], %[w0]\n\t"
      "sbc %[t2], %[t2], %[w1]\n\t"
      "and %Q[x], %Q[p], %[t2], asr #31\n\t"  // r + (P' where r < 0)
      "and %R[x], %R[p], %[t2], asr #31\n\t"
      "adds %Q[x], %Q[x], %[t1]\n\t"
      "adc %R[x], %R[x], %[t2]"
      : [x] "+r"(X), [w0] "=&r"(w0), [w1] "=&r"(w1), [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2),
        [t3] "=&r"(t3)
      : [p] "r"(c.scaled_p), [c] "r"(&c), [m] "r"(m), [ba] "i"(b_at), [qa] "i"(quot_at), "m"(c.four_p),
        "m"(c.quot_mask), "m"(*static_cast<const char(*)[quot_at + 8]>(m))
      : "cc");
  return X;
#else
  uint64_t b, quot;
  memcpy(&b, static_cast<const char *>(m) + b_at, sizeof b);
  memcpy(&quot, static_cast<const char *>(m) + quot_at, sizeof quot);
  return smod64_step_by(X, c, b, quot);
#endif
}

// Prepares the plain residue b as the scaled-form constant (fills scaled_b, scaled_quot).
void smod64_set_const(uint64_t b);

// X times the prepared scaled constant.
static inline uint64_t smod64_mul(uint64_t X) { return smod64_step(X, smod64_get_const()); }

// Prepares b, then X[i] = X[i-1] * b for i = 1 .. count-1; X[0] is given.
void smod64_powers(uint64_t *X, uint32_t count, uint64_t b);
// X^e; e = 0 gives the scaled one.
uint64_t smod64_pow(uint64_t X, uint64_t e);
// a[i] = a[i]^e in place; four at a time as interleaved chains.
void smod64_vec_pow(uint64_t *a, uint32_t count, uint64_t e);
// X^8 by three squarings.
uint64_t smod64_pow8(uint64_t X);
// a[i] = a[i] * (prepared scaled constant), four per pass over whole groups: entries up to the next
// multiple of four past count are multiplied too.
void smod64_vec_mul_const(uint64_t *a, uint32_t count);
