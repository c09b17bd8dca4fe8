// The NEON forms of the scaled arithmetic: the vector record and the array loops (powers, common
// exponent, multiplication by one constant) through support/mod64_simd.h. Compiled with NEON on ARM;
// elsewhere the same source runs the portable twin.
// Powers and multiplication by a constant run eight residues per pass; the common exponent runs one quad
// (four chains) at a time and the last one or two values on one vector, none of it mostly padding. A quad's
// squaring (prepare and step) is about 70 instructions with no spill; two quads interleaved spill (8 values:
// 6975 guest instructions against 6544 one quad at a time, e near 2^35).
// Measured under qemu-arm (cortex-a15) on bench/kernel_stages.py's sieve (30 sequences, p from 10^12 over
// 10^6, set-up subtracted), guest instructions per prime against 420f177: the whole NEON path 70886 -> 64454;
// per function (a count per translated block): common exponent 18410 -> 13107, multiplication by a constant
// 7999 -> 7333, powers 6592 -> 6320, preparing the constant 886 -> 596. On x86-64 the portable twin (--neon)
// runs 167304 -> 152229 instructions per prime (callgrind, same sieve, p from 10^12 over 3*10^5).
#include "support/mod64_neon.h"

#include "support/mod64_simd.h"

mod64_neon_init_data mod64_neon_data;

// Both lanes' copy of v as {lo, lo, hi, hi}.
static void split_pair(uint32_t *dst, uint64_t v) {
  dst[0] = dst[1] = static_cast<uint32_t>(v);
  dst[2] = dst[3] = static_cast<uint32_t>(v >> 32);
}

// The low and the high word of v, each in four lanes.
static void split_quad(uint32_t *dst, uint64_t v) {
  for (int i = 0; i < 4; i++) dst[i] = static_cast<uint32_t>(v), dst[4 + i] = static_cast<uint32_t>(v >> 32);
}

static void store_vector_const(uint64_t b_rep, uint64_t quot) {
  split_quad(mod64_neon_data.scaled_b, b_rep);
  split_quad(mod64_neon_data.scaled_quot, (quot & 0xffffffff00000000u) | static_cast<uint32_t>(quot) >> 1);
}

void mod64_neon_init(uint64_t p) {
  mod64_init(p);
  mod64_neon_init_data &n = mod64_neon_data;
  split_pair(n.four_p, mod64_data.four_p);
  n.scaled_p[0] = n.scaled_p[1] = mod64_data.scaled_p;
  for (uint32_t &w : n.mask_lo) w = static_cast<uint32_t>(mod64_data.quot_mask);
  n.p_words[0] = static_cast<uint32_t>(mod64_data.scaled_p);
  n.p_words[1] = static_cast<uint32_t>(mod64_data.scaled_p >> 32);
  n.recip_words[0] = static_cast<uint32_t>(smod64_biased_recip());
  n.recip_words[1] = static_cast<uint32_t>(smod64_biased_recip() >> 32);
  simd_store_u64x2(n.quot_shift, simd_shift_count_u64x2(static_cast<int>(mod64_data.norm) - 4));
  simd_store_u64x2(n.b_shift, simd_shift_count_u64x2(static_cast<int>(mod64_data.norm) - 2));
  store_vector_const(0, 0);
}

void smod64_neon_set_const(uint64_t b) {
  const smod64_const c = smod64_prepare(b, smod64_const{});
  store_vector_const(c.b, c.quot);
}

void smod64_neon_set_const_scaled(uint64_t X) {
  smod64_const c = smod64_prepare_scaled(X, smod64_get_const());
  store_vector_const(c.b, c.quot);
}

void smod64_neon_powers(uint64_t *X, uint32_t count, uint64_t b) {
  if (count < 18) {
    smod64_powers(X, count, b);
    return;
  }
  smod64_set_const(b);
  const smod64_const c = smod64_get_const();
  const smod64_vmod m = smod64_vmod_load();
  uint32_t src, next;
  smod64_vconst k;
  if (X[0] == smod64_one()) {
    // X[4] is then b^4 itself: four scalar steps, then X[4..11] as two vector steps by b^4, and X[8] = b^8.
    for (uint32_t i = 1; i <= 4; ++i) X[i] = smod64_step(X[i - 1], c);
    const smod64_vprep v = smod64_vprep_load();
    const u64x2 b4 = simd_dup_u64x2(X[4]);
    const smod64_vconst k4 = smod64_vprepare(b4, b4, m, v);
    u64x2 x0 = simd_load_u64x2(X), x1 = simd_load_u64x2(X + 2);
    smod64_vstep(x0, x1, k4, m);
    simd_store_u64x2(X + 4, x0);
    simd_store_u64x2(X + 6, x1);
    smod64_vstep(x0, x1, k4, m);
    simd_store_u64x2(X + 8, x0);
    simd_store_u64x2(X + 10, x1);
    const u64x2 b8 = simd_dup_u64x2(simd_get_lane_u64x2<0>(x0));
    k = smod64_vprepare(b8, b8, m, v);
    src = 4, next = 12;
  } else {
    for (uint32_t i = 1; i <= 7; ++i) X[i] = smod64_step(X[i - 1], c);
    smod64_neon_set_const_scaled(smod64_pow8(smod64_scale(b)));
    k = smod64_vconst_load();
    src = 0, next = 8;
  }
  // Each block of eight is the previous one times b^8; the block stays in registers.
  u64x2 x0 = simd_load_u64x2(X + src), x1 = simd_load_u64x2(X + src + 2);
  u64x2 x2 = simd_load_u64x2(X + src + 4), x3 = simd_load_u64x2(X + src + 6);
  for (uint64_t *p = X + next, *const end = X + count; p < end; p += 8) {
    smod64_vstep(x0, x1, k, m);
    smod64_vstep(x2, x3, k, m);
    simd_store_u64x2(p, x0);
    simd_store_u64x2(p + 2, x1);
    simd_store_u64x2(p + 4, x2);
    simd_store_u64x2(p + 6, x3);
  }
}

namespace {

// One group of the common-exponent exponentiation: V quads (4V values) as independent chains, the bits of e
// below the top one walked from bit 63 of rest (a test of the high word per bit, not a 64-bit shift).
template <int V>
QV_SIMD_INLINE void pow_group(uint64_t *group, uint64_t rest, int steps, const smod64_vmod &m,
                              const smod64_vprep &v) {
  u64x2 r[2 * V];
  // The bases' multipliers wait in memory: one load per register where the compiler's spills take two.
  alignas(16) uint32_t base[V][16];
#pragma GCC unroll 4
  for (int k = 0; k < V; ++k) {
    r[2 * k] = simd_load_u64x2(group + 4 * k);
    r[2 * k + 1] = simd_load_u64x2(group + 4 * k + 2);
    const smod64_vconst c = smod64_vprepare(r[2 * k], r[2 * k + 1], m, v);
    simd_store_u32x4(base[k], c.b_lo);
    simd_store_u32x4(base[k] + 4, c.b_hi);
    simd_store_u32x4(base[k] + 8, c.w_lo_half);
    simd_store_u32x4(base[k] + 12, c.w_hi);
  }
  for (; steps > 0; --steps) {
    rest <<= 1;
#pragma GCC unroll 4
    for (int k = 0; k < V; ++k) smod64_vstep(r[2 * k], r[2 * k + 1], smod64_vprepare(r[2 * k], r[2 * k + 1], m, v), m);
    if (static_cast<int64_t>(rest) < 0) {
#pragma GCC unroll 4
      for (int k = 0; k < V; ++k) {
        const smod64_vconst c = {simd_load_u32x4(base[k]), simd_load_u32x4(base[k] + 4),
                                 simd_load_u32x4(base[k] + 8), simd_load_u32x4(base[k] + 12)};
        smod64_vstep(r[2 * k], r[2 * k + 1], c, m);
      }
    }
  }
#pragma GCC unroll 4
  for (int k = 0; k < V; ++k) {
    simd_store_u64x2(group + 4 * k, r[2 * k]);
    simd_store_u64x2(group + 4 * k + 2, r[2 * k + 1]);
  }
}

// The same for the last one or two values, on one vector: a step on two lanes costs about 0.6 of one on four.
QV_SIMD_INLINE void pow_pair(uint64_t *pair, uint64_t rest, int steps, const smod64_vprep &v) {
  const smod64_vmod2 m = smod64_vmod2_load();
  u64x2 r = simd_load_u64x2(pair);
  const smod64_vconst2 base = smod64_vprepare2(r, m, v);
  for (; steps > 0; --steps) {
    rest <<= 1;
    r = smod64_vstep2(r, smod64_vprepare2(r, m, v), m);
    if (static_cast<int64_t>(rest) < 0) r = smod64_vstep2(r, base, m);
  }
  simd_store_u64x2(pair, r);
}

}  // namespace

void smod64_neon_vec_pow(uint64_t *a, uint32_t count, uint64_t e) {
  if (e == 1 || count == 0) return;
  if (e == 0) {
    for (uint32_t i = 0; i < count; ++i) a[i] = smod64_one();
    return;
  }
  const smod64_vmod m = smod64_vmod_load();
  const smod64_vprep v = smod64_vprep_load();
  const int top = 63 - __builtin_clzll(e);
  const uint64_t rest = e << (63 - top);
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) pow_group<1>(a + i, rest, top, m, v);
  if (i < count) {
    // The last one to three in a padded quad, or one or two on a vector, so that nothing past count is
    // touched.
    alignas(16) uint64_t group[4];
    const uint32_t k = count - i;
    for (uint32_t j = 0; j < 4; ++j) group[j] = j < k ? a[i + j] : smod64_one();
    if (k <= 2)
      pow_pair(group, rest, top, v);
    else
      pow_group<1>(group, rest, top, m, v);
    for (uint32_t j = 0; j < k; ++j) a[i + j] = group[j];
  }
}

void smod64_neon_vec_mul_const(uint64_t *a, uint32_t count) {
  const smod64_vmod m = smod64_vmod_load();
  const smod64_vconst k = smod64_vconst_load();
  uint64_t *p = a;
  const uint64_t *const end = a + count;
  // Eight per pass while more than four remain, then the last four alone: a list's padding is at most three.
  for (; p + 4 < end; p += 8) {
    u64x2 x0 = simd_load_u64x2(p), x1 = simd_load_u64x2(p + 2);
    u64x2 x2 = simd_load_u64x2(p + 4), x3 = simd_load_u64x2(p + 6);
    smod64_vstep(x0, x1, k, m);
    smod64_vstep(x2, x3, k, m);
    simd_store_u64x2(p, x0);
    simd_store_u64x2(p + 2, x1);
    simd_store_u64x2(p + 4, x2);
    simd_store_u64x2(p + 6, x3);
  }
  if (p < end) {
    u64x2 x0 = simd_load_u64x2(p), x1 = simd_load_u64x2(p + 2);
    smod64_vstep(x0, x1, k, m);
    simd_store_u64x2(p, x0);
    simd_store_u64x2(p + 2, x1);
  }
}
