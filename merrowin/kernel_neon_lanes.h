// The few vector operations of merrowin's vector walk beyond support/simd.h: four table entries gathered
// straight into lane order (one load per entry), 32x32-bit lane products by one lane of a constant vector
// (so that 4p takes half a register) and 32-bit lane equality. NEON where the compiler targets it (one
// instruction each), the same lanes one by one elsewhere, with identical results; internal linkage only.
#pragma once
#include <cstdint>

#include "support/simd.h"

#if defined(__ARM_NEON)

typedef uint32x4x4_t u32x4x4;  // .val[0..3]

// The four consecutive 32-bit words at p into lane `lane` of v.val[0..3].
// Four registers whose contents do not matter (every lane is loaded next), made without an instruction.
QV_SIMD_INLINE u32x4x4 lanes_any4() {
  u32x4x4 v;
  asm("" : "=w"(v));
  return v;
}
template <int lane>
QV_SIMD_INLINE u32x4x4 lanes_load4_lane(const uint32_t *p, u32x4x4 v) {
  return vld4q_lane_u32(p, v, lane);
}
// acc - a * s[lane] per 32-bit lane, low halves (4 lanes) and widened (2 lanes).
template <int lane>
QV_SIMD_INLINE u32x4 lanes_mls_lane(u32x4 acc, u32x4 a, u32x2 s) {
  return vmlsq_lane_u32(acc, a, s, lane);
}
template <int lane>
QV_SIMD_INLINE u64x2 lanes_mlsl_lane(u64x2 acc, u32x2 a, u32x2 s) {
  return vmlsl_lane_u32(acc, a, s, lane);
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

struct u32x4x4 {
  u32x4 val[4];
};

QV_SIMD_INLINE u32x4x4 lanes_any4() { return u32x4x4{}; }
template <int lane>
QV_SIMD_INLINE u32x4x4 lanes_load4_lane(const uint32_t *p, u32x4x4 v) {
  for (int i = 0; i < 4; i++) v.val[i].v[lane] = p[i];
  return v;
}
template <int lane>
QV_SIMD_INLINE u32x4 lanes_mls_lane(u32x4 acc, u32x4 a, u32x2 s) {
  for (int i = 0; i < 4; i++) acc.v[i] -= a.v[i] * s.v[lane];
  return acc;
}
template <int lane>
QV_SIMD_INLINE u64x2 lanes_mlsl_lane(u64x2 acc, u32x2 a, u32x2 s) {
  for (int i = 0; i < 2; i++) acc.v[i] -= uint64_t{a.v[i]} * s.v[lane];
  return acc;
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
