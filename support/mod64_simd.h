// The scaled modular step of support/mod64.h on vectors (support/simd.h), four residues per call, for the
// vector loops here and in the kernels' *_neon.cpp files. Per lane it computes the scalar step with the
// quotient estimate Ah*Wh + floor((Ah*W'l + floor(Al*Wh / 2)) / 2^31), W'l = Wl >> 1: the halving keeps the
// 64-bit lane sum from overflowing, and the result is the same exact residue as the scalar step's. The masked
// quotient times 4p is computed as (q >> (s-4)) times P', and the factors every lane shares (P', the
// reciprocal) enter the products as lane operands: fewer registers, so that the loops do not spill.
#pragma once
#include <cstdint>

#include "support/mod64_neon.h"
#include "support/simd.h"

// The modulus in registers. The masked quotient times 4p is (q >> (s-4)) times P', so one shift count
// stands for the two words of the mask, and P' enters the products by lane: fewer registers, no spills.
struct smod64_vmod {
  u64x2 scaled_p;     // P'
  u32x2 p_words;      // P': low word, high word
  u64x2 quot_shift;   // the count of the shift by s-4 that drops the quotient's unmasked bits
};

// Multipliers for four residues in lane order (four equal values for a shared constant).
struct smod64_vconst {
  u32x4 b_lo, b_hi;       // B'
  u32x4 w_lo_half, w_hi;  // W with its low word halved
};

// What preparing a residue as its own multiplier needs.
struct smod64_vprep {
  u32x2 recip;      // recip + smod64_quot_bias: low word, high word
  u64x2 low_words;  // 2^32 - 1 in both lanes
  u64x2 b_shift;    // the count of the shift by s-2: B' = Y >> (s-2)
};

QV_SIMD_INLINE smod64_vmod smod64_vmod_load() {
  const mod64_neon_init_data &n = mod64_neon_data;
  return smod64_vmod{simd_load_u64x2(n.scaled_p), simd_load_u32x2(n.p_words),
                     simd_load_u64x2(n.quot_shift)};
}

// The constant prepared by smod64_neon_set_const or smod64_neon_set_const_scaled.
QV_SIMD_INLINE smod64_vconst smod64_vconst_load() {
  const mod64_neon_init_data &n = mod64_neon_data;
  return smod64_vconst{simd_load_u32x4(n.scaled_b), simd_load_u32x4(n.scaled_b + 4), simd_load_u32x4(n.scaled_quot),
                       simd_load_u32x4(n.scaled_quot + 4)};
}

QV_SIMD_INLINE smod64_vprep smod64_vprep_load() {
  const mod64_neon_init_data &n = mod64_neon_data;
  return smod64_vprep{simd_load_u32x2(n.recip_words), simd_dup_u64x2(0xffffffffu),
                      simd_load_u64x2(n.b_shift)};
}

// x0 (residues 0, 1) and x1 (residues 2, 3) times their multipliers, in place.
QV_SIMD_INLINE void smod64_vstep(u64x2 &x0, u64x2 &x1, const smod64_vconst &c, const smod64_vmod &m) {
  u64x2 a0 = simd_add_u64x2(x0, m.scaled_p), a1 = simd_add_u64x2(x1, m.scaled_p);
  u32x4 al, ah;
  simd_unzip_u32(a0, a1, &al, &ah);
  u32x2 al0 = simd_low_u32x2(al), al1 = simd_high_u32x2(al), ah0 = simd_low_u32x2(ah), ah1 = simd_high_u32x2(ah);

  u64x2 t0 = simd_shr_n_u64x2<1>(simd_mull_u32(al0, simd_low_u32x2(c.w_hi)));
  u64x2 t1 = simd_shr_n_u64x2<1>(simd_mull_u32(al1, simd_high_u32x2(c.w_hi)));
  t0 = simd_mlal_u32(t0, ah0, simd_low_u32x2(c.w_lo_half));
  t1 = simd_mlal_u32(t1, ah1, simd_high_u32x2(c.w_lo_half));
  u64x2 q0 = simd_sra_n_u64x2<31>(simd_mull_u32(ah0, simd_low_u32x2(c.w_hi)), t0);
  u64x2 q1 = simd_sra_n_u64x2<31>(simd_mull_u32(ah1, simd_high_u32x2(c.w_hi)), t1);
  u32x4 ql, qh;
  simd_unzip_u32(simd_shr_by_u64x2(q0, m.quot_shift), simd_shr_by_u64x2(q1, m.quot_shift), &ql, &qh);

  // r = A*B' - (q >> (s-4))*P' modulo 2^64: the high word needs only the low halves of the cross products.
  u32x4 hi = simd_mul_u32x4(ah, c.b_lo);
  hi = simd_mla_u32x4(hi, al, c.b_hi);
  hi = simd_mls_lane_u32x4<0>(hi, qh, m.p_words);
  hi = simd_mls_lane_u32x4<1>(hi, ql, m.p_words);
  u64x2 r0 = simd_mlsl_lane_u32<0>(simd_mull_u32(al0, simd_low_u32x2(c.b_lo)), simd_low_u32x2(ql), m.p_words);
  u64x2 r1 = simd_mlsl_lane_u32<0>(simd_mull_u32(al1, simd_high_u32x2(c.b_lo)), simd_high_u32x2(ql), m.p_words);
  r0 = simd_add_u64x2(r0, simd_shl32_u32x2(simd_low_u32x2(hi)));
  r1 = simd_add_u64x2(r1, simd_shl32_u32x2(simd_high_u32x2(hi)));
  x0 = simd_add_u64x2(r0, simd_and_u64x2(m.scaled_p, simd_sign_mask_u64x2(r0)));
  x1 = simd_add_u64x2(r1, simd_and_u64x2(m.scaled_p, simd_sign_mask_u64x2(r1)));
}

// Exact high halves of y * (recip + bias) per lane, in eight operations: t = hl + (ll >> 32) and
// u = lh + (t mod 2^32) cannot overflow, and the high half is hh + (t >> 32) + (u >> 32).
QV_SIMD_INLINE u64x2 smod64_vhi64(u32x2 yl, u32x2 yh, const smod64_vprep &v) {
  const u64x2 t = simd_sra_n_u64x2<32>(simd_mull_lane_u32<0>(yh, v.recip), simd_mull_lane_u32<0>(yl, v.recip));
  const u64x2 u = simd_mlal_lane_u32<1>(simd_and_u64x2(t, v.low_words), yl, v.recip);
  return simd_sra_n_u64x2<32>(simd_sra_n_u64x2<32>(simd_mull_lane_u32<1>(yh, v.recip), t), u);
}

// Each of four scaled residues prepared as its own multiplier (as smod64_prepare_scaled): Y = X + P', plus
// P' again when bit 63 is clear; B' = Y >> (s-2), W = hi64(Y * (recip + bias)).
QV_SIMD_INLINE smod64_vconst smod64_vprepare(u64x2 x0, u64x2 x1, const smod64_vmod &m, const smod64_vprep &v) {
  u64x2 y0 = simd_add_u64x2(x0, m.scaled_p), y1 = simd_add_u64x2(x1, m.scaled_p);
  y0 = simd_add_u64x2(y0, simd_andnot_u64x2(m.scaled_p, simd_sign_mask_u64x2(y0)));
  y1 = simd_add_u64x2(y1, simd_andnot_u64x2(m.scaled_p, simd_sign_mask_u64x2(y1)));
  smod64_vconst c;
  simd_unzip_u32(simd_shr_by_u64x2(y0, v.b_shift), simd_shr_by_u64x2(y1, v.b_shift), &c.b_lo, &c.b_hi);
  u32x4 yl, yh;
  simd_unzip_u32(y0, y1, &yl, &yh);
  u64x2 w0 = smod64_vhi64(simd_low_u32x2(yl), simd_low_u32x2(yh), v);
  u64x2 w1 = smod64_vhi64(simd_high_u32x2(yl), simd_high_u32x2(yh), v);
  u32x4 wl;
  simd_unzip_u32(w0, w1, &wl, &c.w_hi);
  c.w_lo_half = simd_shr_n_u32x4<1>(wl);
  return c;
}

// ---- the same step on one vector of two residues, each lane with its own multiplier ----

struct smod64_vmod2 {
  u64x2 scaled_p;              // P'
  u32x2 four_p_lo, four_p_hi;  // 4p
  u32x2 mask_lo, mask_hi;      // quot_mask
};

// One multiplier per lane.
struct smod64_vconst2 {
  u32x2 b_lo, b_hi;       // B'
  u32x2 w_lo_half, w_hi;  // W with its low word halved
};

QV_SIMD_INLINE smod64_vmod2 smod64_vmod2_load() {
  const mod64_neon_init_data &n = mod64_neon_data;
  // Below 2^28 (s - 4 > 32) the mask reaches into the high word, which the record does not keep.
  return smod64_vmod2{simd_load_u64x2(n.scaled_p), simd_load_u32x2(n.four_p), simd_load_u32x2(n.four_p + 2),
                      simd_load_u32x2(n.mask_lo), simd_dup_u32x2(static_cast<uint32_t>(mod64_data.quot_mask >> 32))};
}

// Lane 0 takes the multiplier stored at e0, lane 1 the one at e1; each is four 32-bit words: B' (low, high)
// and W with its low word halved (low, high).
QV_SIMD_INLINE smod64_vconst2 smod64_vconst2_gather(const uint32_t *e0, const uint32_t *e1) {
  u32x2x4 v;
  for (int i = 0; i < 4; i++) v.val[i] = simd_dup_u32x2(0);
  v = simd_load4_lane_u32x2<0>(e0, v);
  v = simd_load4_lane_u32x2<1>(e1, v);
  return smod64_vconst2{v.val[0], v.val[1], v.val[2], v.val[3]};
}

// x (residues 0, 1) times their multipliers: the per-lane step of smod64_vstep.
QV_SIMD_INLINE u64x2 smod64_vstep2(u64x2 x, const smod64_vconst2 &c, const smod64_vmod2 &m) {
  u64x2 a = simd_add_u64x2(x, m.scaled_p);
  u32x2 al, ah;
  simd_unzip_u32x2(a, &al, &ah);
  u64x2 t = simd_shr_n_u64x2<1>(simd_mull_u32(al, c.w_hi));
  t = simd_mlal_u32(t, ah, c.w_lo_half);
  u64x2 q = simd_sra_n_u64x2<31>(simd_mull_u32(ah, c.w_hi), t);
  u32x2 ql, qh;
  simd_unzip_u32x2(q, &ql, &qh);
  ql = simd_and_u32x2(ql, m.mask_lo);
  qh = simd_and_u32x2(qh, m.mask_hi);
  u32x2 hi = simd_mul_u32x2(ah, c.b_lo);
  hi = simd_mla_u32x2(hi, al, c.b_hi);
  hi = simd_mls_u32x2(hi, qh, m.four_p_lo);
  hi = simd_mls_u32x2(hi, ql, m.four_p_hi);
  u64x2 r = simd_mlsl_u32(simd_mull_u32(al, c.b_lo), ql, m.four_p_lo);
  r = simd_add_u64x2(r, simd_shl32_u32x2(hi));
  return simd_add_u64x2(r, simd_and_u64x2(m.scaled_p, simd_sign_mask_u64x2(r)));
}

// Each of two scaled residues prepared as its own multiplier: smod64_vprepare on one vector.
QV_SIMD_INLINE smod64_vconst2 smod64_vprepare2(u64x2 x, const smod64_vmod2 &m, const smod64_vprep &v) {
  u64x2 y = simd_add_u64x2(x, m.scaled_p);
  y = simd_add_u64x2(y, simd_andnot_u64x2(m.scaled_p, simd_sign_mask_u64x2(y)));
  smod64_vconst2 c;
  simd_unzip_u32x2(simd_shr_by_u64x2(y, v.b_shift), &c.b_lo, &c.b_hi);
  u32x2 yl, yh, wl;
  simd_unzip_u32x2(y, &yl, &yh);
  simd_unzip_u32x2(smod64_vhi64(yl, yh, v), &wl, &c.w_hi);
  c.w_lo_half = simd_shr_n_u32x2<1>(wl);
  return c;
}
