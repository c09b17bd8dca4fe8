// Portable twin of the four-lane double-precision operations (support/simd.h) that the FMA arithmetic of
// the x86-64 fast path is written against: the same IEEE operations lane by lane (std::fma rounds once, as
// the instruction does), so that results are identical bit for bit to the AVX2 twin. Kept for the tests and
// for processors without AVX2.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#ifndef QV_SIMD_INLINE
#define QV_SIMD_INLINE static inline __attribute__((always_inline))
#endif

struct f64x4 {
  double v[4];
};

QV_SIMD_INLINE f64x4 simd_dup_f64x4(double x) { return f64x4{{x, x, x, x}}; }
QV_SIMD_INLINE double simd_first_f64x4(f64x4 a) { return a.v[0]; }

QV_SIMD_INLINE f64x4 simd_mul_f64x4(f64x4 a, f64x4 b) {
  return f64x4{{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
QV_SIMD_INLINE f64x4 simd_add_f64x4(f64x4 a, f64x4 b) {
  return f64x4{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
// a*b - c and c - a*b, each with a single rounding.
QV_SIMD_INLINE f64x4 simd_fmsub_f64x4(f64x4 a, f64x4 b, f64x4 c) {
  f64x4 r;
  for (int i = 0; i < 4; ++i) r.v[i] = std::fma(a.v[i], b.v[i], -c.v[i]);
  return r;
}
QV_SIMD_INLINE f64x4 simd_fnmadd_f64x4(f64x4 a, f64x4 b, f64x4 c) {
  f64x4 r;
  for (int i = 0; i < 4; ++i) r.v[i] = std::fma(-a.v[i], b.v[i], c.v[i]);
  return r;
}
// To the nearest integer, ties to even (the default rounding mode).
QV_SIMD_INLINE f64x4 simd_round_f64x4(f64x4 a) {
  f64x4 r;
  for (int i = 0; i < 4; ++i) r.v[i] = std::nearbyint(a.v[i]);
  return r;
}
// r + p in the lanes whose sign bit is set, r elsewhere.
QV_SIMD_INLINE f64x4 simd_add_if_negative_f64x4(f64x4 r, f64x4 p) {
  f64x4 s;
  for (int i = 0; i < 4; ++i) s.v[i] = std::signbit(r.v[i]) ? r.v[i] + p.v[i] : r.v[i];
  return s;
}

// Between 64-bit integers and doubles through the exponent of 2^52: below 2^52 an integer x is the mantissa
// of the double x + 2^52. Any other value maps to some bit pattern too (the loops multiply entries past
// the logical end that hold no residue), never to undefined behaviour.
constexpr uint64_t simd_two52_bits = 0x4330000000000000ull;

// The doubles (src[i] >> n) for four entries; exact when those are below 2^52.
QV_SIMD_INLINE f64x4 simd_load_shr_f64x4(const uint64_t *src, int n) {
  f64x4 r;
  for (int i = 0; i < 4; ++i) {
    uint64_t bits = (src[i] >> n) | simd_two52_bits;
    double d;
    memcpy(&d, &bits, sizeof d);
    r.v[i] = d - 4503599627370496.0;
  }
  return r;
}
// dst[i] = x[i] << n for lanes that hold integers in [0, 2^52).
QV_SIMD_INLINE void simd_store_shl_f64x4(uint64_t *dst, f64x4 x, int n) {
  for (int i = 0; i < 4; ++i) {
    double d = x.v[i] + 4503599627370496.0;
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    dst[i] = (bits ^ simd_two52_bits) << n;
  }
}
