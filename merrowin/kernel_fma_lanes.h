// The few four-lane operations of the FMA stream walk beyond support/simd.h: aligned loads of doubles, the
// four lanes' multipliers each loaded directly from its own table entry (a hardware gather costs about three
// times as much), lane equality as a mask, and the mask's bits. AVX2 in files compiled for it (*_avx2.cpp on
// x86-64), the same operations lane by lane elsewhere; internal linkage only.
#pragma once
#include <cstdint>

#include "support/simd.h"

// A power of the walk's table: the residue c and fl(c * (1/p)), as fma_mul_const takes them.
struct fma_entry {
  double c, c_quot;
};

#if defined(__AVX2__) && defined(__FMA__)

typedef __m256d lane_mask;

QV_SIMD_INLINE f64x4 lanes_load(const double *src) { return _mm256_load_pd(src); }

// The multipliers of entries table[i0..i3] (byte offsets off[0..3]): two entries per 256-bit register, then
// the residues and the quotient factors unpacked into lane order.
QV_SIMD_INLINE void lanes_entries(const char *table, const uint32_t *off, f64x4 *c, f64x4 *c_quot) {
  const __m256d ac = _mm256_insertf128_pd(
      _mm256_castpd128_pd256(_mm_load_pd(reinterpret_cast<const double *>(table + off[0]))),
      _mm_load_pd(reinterpret_cast<const double *>(table + off[2])), 1);
  const __m256d bd = _mm256_insertf128_pd(
      _mm256_castpd128_pd256(_mm_load_pd(reinterpret_cast<const double *>(table + off[1]))),
      _mm_load_pd(reinterpret_cast<const double *>(table + off[3])), 1);
  *c = _mm256_unpacklo_pd(ac, bd);
  *c_quot = _mm256_unpackhi_pd(ac, bd);
}

QV_SIMD_INLINE lane_mask lanes_none() { return _mm256_setzero_pd(); }
QV_SIMD_INLINE lane_mask lanes_equal(f64x4 a, f64x4 b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
QV_SIMD_INLINE lane_mask lanes_or(lane_mask a, lane_mask b) { return _mm256_or_pd(a, b); }
QV_SIMD_INLINE uint32_t lanes_bits(lane_mask m) { return static_cast<uint32_t>(_mm256_movemask_pd(m)); }

#else

struct lane_mask {
  uint32_t bits;
};

QV_SIMD_INLINE f64x4 lanes_load(const double *src) { return f64x4{{src[0], src[1], src[2], src[3]}}; }

QV_SIMD_INLINE void lanes_entries(const char *table, const uint32_t *off, f64x4 *c, f64x4 *c_quot) {
  for (int i = 0; i < 4; i++) {
    const fma_entry &e = *reinterpret_cast<const fma_entry *>(table + off[i]);
    c->v[i] = e.c;
    c_quot->v[i] = e.c_quot;
  }
}

QV_SIMD_INLINE lane_mask lanes_none() { return lane_mask{0}; }
QV_SIMD_INLINE lane_mask lanes_equal(f64x4 a, f64x4 b) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; i++) bits |= static_cast<uint32_t>(a.v[i] == b.v[i]) << i;
  return lane_mask{bits};
}
QV_SIMD_INLINE lane_mask lanes_or(lane_mask a, lane_mask b) { return lane_mask{a.bits | b.bits}; }
QV_SIMD_INLINE uint32_t lanes_bits(lane_mask m) { return m.bits; }

#endif
