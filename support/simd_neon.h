// NEON back end of the vector interface (support/simd.h): every operation is one intrinsic. Only files
// compiled with NEON (*_neon.cpp) include it; all functions are forced inline with internal linkage so that
// no NEON-compiled copy can be shared with the scalar build.
#pragma once
#include <arm_neon.h>

#include <cstdint>

#define QV_SIMD_INLINE static inline __attribute__((always_inline))

typedef uint64x2_t u64x2;
typedef uint32x4_t u32x4;
typedef uint32x2_t u32x2;
typedef uint32x2x4_t u32x2x4;  // .val[0..3]

QV_SIMD_INLINE u64x2 simd_load_u64x2(const uint64_t *p) { return vld1q_u64(p); }
QV_SIMD_INLINE void simd_store_u64x2(uint64_t *p, u64x2 a) { vst1q_u64(p, a); }
QV_SIMD_INLINE u32x2 simd_load_u32x2(const uint32_t *p) { return vld1_u32(p); }
QV_SIMD_INLINE u32x4 simd_load_u32x4(const uint32_t *p) { return vld1q_u32(p); }
QV_SIMD_INLINE void simd_store_u32x4(uint32_t *p, u32x4 a) { vst1q_u32(p, a); }
QV_SIMD_INLINE u64x2 simd_dup_u64x2(uint64_t v) { return vdupq_n_u64(v); }
QV_SIMD_INLINE u32x4 simd_dup_u32x4(uint32_t v) { return vdupq_n_u32(v); }
QV_SIMD_INLINE u32x2 simd_dup_u32x2(uint32_t v) { return vdup_n_u32(v); }
template <int lane>
QV_SIMD_INLINE uint64_t simd_get_lane_u64x2(u64x2 a) {
  return vgetq_lane_u64(a, lane);
}

QV_SIMD_INLINE u64x2 simd_add_u64x2(u64x2 a, u64x2 b) { return vaddq_u64(a, b); }
QV_SIMD_INLINE u64x2 simd_sub_u64x2(u64x2 a, u64x2 b) { return vsubq_u64(a, b); }
QV_SIMD_INLINE u64x2 simd_and_u64x2(u64x2 a, u64x2 b) { return vandq_u64(a, b); }
QV_SIMD_INLINE u32x4 simd_and_u32x4(u32x4 a, u32x4 b) { return vandq_u32(a, b); }
// a AND NOT mask.
QV_SIMD_INLINE u64x2 simd_andnot_u64x2(u64x2 a, u64x2 mask) { return vbicq_u64(a, mask); }

template <int n>
QV_SIMD_INLINE u64x2 simd_shr_n_u64x2(u64x2 a) {
  return vshrq_n_u64(a, n);
}
template <int n>
QV_SIMD_INLINE u32x4 simd_shr_n_u32x4(u32x4 a) {
  return vshrq_n_u32(a, n);
}
template <int n>
QV_SIMD_INLINE u32x2 simd_shr_n_u32x2(u32x2 a) {
  return vshr_n_u32(a, n);
}
// acc + (a >> n) per lane.
template <int n>
QV_SIMD_INLINE u64x2 simd_sra_n_u64x2(u64x2 acc, u64x2 a) {
  return vsraq_n_u64(acc, a, n);
}
// a >> n per lane, n in [0, 63] known only at run time.
QV_SIMD_INLINE u64x2 simd_shr_u64x2(u64x2 a, int n) { return vshlq_u64(a, vdupq_n_s64(-n)); }
// All ones in the lanes whose bit 63 is set, zero elsewhere.
// The count vector of simd_shr_by_u64x2 for a right shift by n in [0, 63].
QV_SIMD_INLINE u64x2 simd_shift_count_u64x2(int n) { return vreinterpretq_u64_s64(vdupq_n_s64(-n)); }
// a >> n per lane, n given as its count vector (hoisted out of a loop).
QV_SIMD_INLINE u64x2 simd_shr_by_u64x2(u64x2 a, u64x2 count) { return vshlq_u64(a, vreinterpretq_s64_u64(count)); }
QV_SIMD_INLINE u64x2 simd_sign_mask_u64x2(u64x2 a) {
  return vreinterpretq_u64_s64(vshrq_n_s64(vreinterpretq_s64_u64(a), 63));
}

// De-interleaves the 32-bit words of four 64-bit lanes (a then b): lo = their low words, hi = their high
// words, in lane order.
QV_SIMD_INLINE void simd_unzip_u32(u64x2 a, u64x2 b, u32x4 *lo, u32x4 *hi) {
  uint32x4x2_t z = vuzpq_u32(vreinterpretq_u32_u64(a), vreinterpretq_u32_u64(b));
  *lo = z.val[0];
  *hi = z.val[1];
}
QV_SIMD_INLINE u32x2 simd_low_u32x2(u32x4 a) { return vget_low_u32(a); }
QV_SIMD_INLINE u32x2 simd_high_u32x2(u32x4 a) { return vget_high_u32(a); }
QV_SIMD_INLINE u32x4 simd_combine_u32x4(u32x2 lo, u32x2 hi) { return vcombine_u32(lo, hi); }

// Widening 32x32->64-bit lane products, alone, accumulated and subtracted (modulo 2^64).
QV_SIMD_INLINE u64x2 simd_mull_u32(u32x2 a, u32x2 b) { return vmull_u32(a, b); }
QV_SIMD_INLINE u64x2 simd_mlal_u32(u64x2 acc, u32x2 a, u32x2 b) { return vmlal_u32(acc, a, b); }
QV_SIMD_INLINE u64x2 simd_mlsl_u32(u64x2 acc, u32x2 a, u32x2 b) { return vmlsl_u32(acc, a, b); }
// Low 32 bits of 32x32-bit lane products.
QV_SIMD_INLINE u32x4 simd_mul_u32x4(u32x4 a, u32x4 b) { return vmulq_u32(a, b); }
QV_SIMD_INLINE u32x4 simd_mla_u32x4(u32x4 acc, u32x4 a, u32x4 b) { return vmlaq_u32(acc, a, b); }
QV_SIMD_INLINE u32x4 simd_mls_u32x4(u32x4 acc, u32x4 a, u32x4 b) { return vmlsq_u32(acc, a, b); }
// The same products with lane `lane` of v as the second factor in every lane: constants shared by all lanes
// then take one register pair for the modulus and the reciprocal rather than a register each.
template <int lane>
QV_SIMD_INLINE u64x2 simd_mull_lane_u32(u32x2 a, u32x2 v) {
  return vmull_lane_u32(a, v, lane);
}
template <int lane>
QV_SIMD_INLINE u64x2 simd_mlal_lane_u32(u64x2 acc, u32x2 a, u32x2 v) {
  return vmlal_lane_u32(acc, a, v, lane);
}
template <int lane>
QV_SIMD_INLINE u64x2 simd_mlsl_lane_u32(u64x2 acc, u32x2 a, u32x2 v) {
  return vmlsl_lane_u32(acc, a, v, lane);
}
template <int lane>
QV_SIMD_INLINE u32x4 simd_mls_lane_u32x4(u32x4 acc, u32x4 a, u32x2 v) {
  return vmlsq_lane_u32(acc, a, v, lane);
}
// Each 32-bit lane widened and moved to the high word of a 64-bit lane.
QV_SIMD_INLINE u64x2 simd_shl32_u32x2(u32x2 a) { return vshll_n_u32(a, 32); }

// Four consecutive 32-bit words at p into lane `lane` of the four vectors of v (one table entry per lane).
template <int lane>
QV_SIMD_INLINE u32x2x4 simd_load4_lane_u32x2(const uint32_t *p, u32x2x4 v) {
  return vld4_lane_u32(p, v, lane);
}
// The low and the high words of both 64-bit lanes of a.
// Two narrowing operations: a d-register unzip (vtrn) overwrites both its operands, which costs copies.
QV_SIMD_INLINE void simd_unzip_u32x2(u64x2 a, u32x2 *lo, u32x2 *hi) {
  *lo = vmovn_u64(a);
  *hi = vshrn_n_u64(a, 32);
}
QV_SIMD_INLINE u32x2 simd_and_u32x2(u32x2 a, u32x2 b) { return vand_u32(a, b); }
QV_SIMD_INLINE u32x2 simd_mul_u32x2(u32x2 a, u32x2 b) { return vmul_u32(a, b); }
QV_SIMD_INLINE u32x2 simd_mla_u32x2(u32x2 acc, u32x2 a, u32x2 b) { return vmla_u32(acc, a, b); }
QV_SIMD_INLINE u32x2 simd_mls_u32x2(u32x2 acc, u32x2 a, u32x2 b) { return vmls_u32(acc, a, b); }
QV_SIMD_INLINE u64x2 simd_xor_u64x2(u64x2 a, u64x2 b) { return veorq_u64(a, b); }
QV_SIMD_INLINE u64x2 simd_or_u64x2(u64x2 a, u64x2 b) { return vorrq_u64(a, b); }
