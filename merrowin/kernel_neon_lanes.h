// The step of merrowin's vector walk on four lanes, each with its own table power, and the 32-bit lane
// equality that its block flags use: the vector operations beyond support/simd.h, internal linkage only.
//
// On NEON the four powers are loaded straight into lane order (one vld4 lane load per entry), so that the
// 32-bit halves of the four lanes' products are one four-lane operation each, and 4p is multiplied as one
// lane of a half register. Elsewhere (the portable twin) each lane computes the same products modulo 2^64
// with 64-bit integers: the same residues, bit for bit, at the speed of plain code.
#pragma once
#include <cstdint>

#include "merrowin/power_table.h"
#include "support/simd.h"

// The modulus of the current prime in registers.
struct lanes_modulus {
  u64x2 scaled_p;          // P'
  u32x2 four_p;            // 4p: low word, high word
  u32x4 mask_lo, mask_hi;  // quot_mask, in every lane
};

#if defined(__ARM_NEON)

// Four registers whose contents do not matter (every lane is loaded next), made without an instruction.
QV_SIMD_INLINE uint32x4x4_t lanes_any4() {
  uint32x4x4_t v;
  asm("" : "=w"(v));
  return v;
}

// x0 (lanes 0, 1) and x1 (lanes 2, 3) times the powers t[0..3], in place: per lane the step of smod64_vstep
// (support/mod64_simd.h), the same exact residue as the scalar step's.
QV_SIMD_INLINE void lanes_step4(u64x2 &x0, u64x2 &x1, const table_entry *const *t, const lanes_modulus &m) {
  uint32x4x4_t c = vld4q_lane_u32(reinterpret_cast<const uint32_t *>(t[0]), lanes_any4(), 0);
  c = vld4q_lane_u32(reinterpret_cast<const uint32_t *>(t[1]), c, 1);
  c = vld4q_lane_u32(reinterpret_cast<const uint32_t *>(t[2]), c, 2);
  c = vld4q_lane_u32(reinterpret_cast<const uint32_t *>(t[3]), c, 3);
  const u32x4 b_lo = c.val[0], b_hi = c.val[1], w_lo_half = c.val[2], w_hi = c.val[3];
  u32x4 al, ah;
  simd_unzip_u32(simd_add_u64x2(x0, m.scaled_p), simd_add_u64x2(x1, m.scaled_p), &al, &ah);
  const u32x2 al0 = simd_low_u32x2(al), al1 = simd_high_u32x2(al), ah0 = simd_low_u32x2(ah),
              ah1 = simd_high_u32x2(ah);
  u64x2 t0 = simd_shr_n_u64x2<1>(simd_mull_u32(al0, simd_low_u32x2(w_hi)));
  u64x2 t1 = simd_shr_n_u64x2<1>(simd_mull_u32(al1, simd_high_u32x2(w_hi)));
  t0 = simd_mlal_u32(t0, ah0, simd_low_u32x2(w_lo_half));
  t1 = simd_mlal_u32(t1, ah1, simd_high_u32x2(w_lo_half));
  const u64x2 q0 = simd_sra_n_u64x2<31>(simd_mull_u32(ah0, simd_low_u32x2(w_hi)), t0);
  const u64x2 q1 = simd_sra_n_u64x2<31>(simd_mull_u32(ah1, simd_high_u32x2(w_hi)), t1);
  u32x4 ql, qh;
  simd_unzip_u32(q0, q1, &ql, &qh);
  ql = simd_and_u32x4(ql, m.mask_lo);
  qh = simd_and_u32x4(qh, m.mask_hi);
  // r = A*B' - q*4p modulo 2^64: the high word needs only the low halves of the cross products.
  u32x4 hi = simd_mul_u32x4(ah, b_lo);
  hi = simd_mla_u32x4(hi, al, b_hi);
  hi = vmlsq_lane_u32(hi, qh, m.four_p, 0);
  hi = vmlsq_lane_u32(hi, ql, m.four_p, 1);
  u64x2 r0 = vmlsl_lane_u32(simd_mull_u32(al0, simd_low_u32x2(b_lo)), simd_low_u32x2(ql), m.four_p, 0);
  u64x2 r1 = vmlsl_lane_u32(simd_mull_u32(al1, simd_high_u32x2(b_lo)), simd_high_u32x2(ql), m.four_p, 0);
  r0 = simd_add_u64x2(r0, simd_shl32_u32x2(simd_low_u32x2(hi)));
  r1 = simd_add_u64x2(r1, simd_shl32_u32x2(simd_high_u32x2(hi)));
  x0 = simd_add_u64x2(r0, simd_and_u64x2(m.scaled_p, simd_sign_mask_u64x2(r0)));
  x1 = simd_add_u64x2(r1, simd_and_u64x2(m.scaled_p, simd_sign_mask_u64x2(r1)));
}

// All ones in each 32-bit lane where a equals b.
QV_SIMD_INLINE u32x4 lanes_equal32(u64x2 a, u64x2 b) {
  return vceqq_u32(vreinterpretq_u32_u64(a), vreinterpretq_u32_u64(b));
}
QV_SIMD_INLINE u32x4 lanes_or32(u32x4 a, u32x4 b) { return vorrq_u32(a, b); }
// Whether lane 1 or lane 3 (the high words of the two 64-bit lanes) is not zero.
QV_SIMD_INLINE bool lanes_any_high(u32x4 f) {
  uint32x2_t h = vuzp_u32(vget_low_u32(f), vget_high_u32(f)).val[1];
  return (vget_lane_u32(h, 0) | vget_lane_u32(h, 1)) != 0;
}

#else

// One lane of lanes_step4: A = X + P', the quotient from the same three partial products (W's low word
// halved), masked; r = A*B' - q*4p modulo 2^64, plus P' when negative.
QV_SIMD_INLINE uint64_t lanes_step1(uint64_t x, const table_entry &t, uint64_t scaled_p, uint64_t four_p,
                                    uint64_t mask) {
  const uint64_t a = x + scaled_p, al = static_cast<uint32_t>(a), ah = a >> 32;
  const uint64_t w_lo_half = static_cast<uint32_t>(t.wq), w_hi = t.wq >> 32;
  const uint64_t mid = ((al * w_hi) >> 1) + ah * w_lo_half;
  const uint64_t q = (ah * w_hi + (mid >> 31)) & mask;
  const uint64_t r = a * t.w - q * four_p;
  return r + (scaled_p & (0 - (r >> 63)));
}

QV_SIMD_INLINE void lanes_step4(u64x2 &x0, u64x2 &x1, const table_entry *const *t, const lanes_modulus &m) {
  const uint64_t four_p = m.four_p.v[0] | uint64_t{m.four_p.v[1]} << 32;
  const uint64_t mask = m.mask_lo.v[0] | uint64_t{m.mask_hi.v[0]} << 32;
  const uint64_t p = m.scaled_p.v[0];
  x0.v[0] = lanes_step1(x0.v[0], *t[0], p, four_p, mask);
  x0.v[1] = lanes_step1(x0.v[1], *t[1], p, four_p, mask);
  x1.v[0] = lanes_step1(x1.v[0], *t[2], p, four_p, mask);
  x1.v[1] = lanes_step1(x1.v[1], *t[3], p, four_p, mask);
}

QV_SIMD_INLINE u32x4 lanes_equal32(u64x2 a, u64x2 b) {
  u32x4 r;
  for (int i = 0; i < 4; i++) {
    const int shift = 32 * (i & 1);
    r.v[i] = static_cast<uint32_t>(a.v[i / 2] >> shift) == static_cast<uint32_t>(b.v[i / 2] >> shift) ? ~0u : 0u;
  }
  return r;
}
QV_SIMD_INLINE u32x4 lanes_or32(u32x4 a, u32x4 b) {
  for (int i = 0; i < 4; i++) a.v[i] |= b.v[i];
  return a;
}
QV_SIMD_INLINE bool lanes_any_high(u32x4 f) { return (f.v[1] | f.v[3]) != 0; }

#endif
