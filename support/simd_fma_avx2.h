// AVX2 twin of the four-lane double-precision operations (support/simd.h): every operation is one or two
// AVX2/FMA instructions. Only files compiled with -mavx2 -mfma (*_avx2.cpp, on x86-64) include it; all
// functions are forced inline with internal linkage so that no AVX2 copy can be shared with other files.
#pragma once
#include <immintrin.h>

#include <cstdint>

#ifndef QV_SIMD_INLINE
#define QV_SIMD_INLINE static inline __attribute__((always_inline))
#endif

typedef __m256d f64x4;

QV_SIMD_INLINE f64x4 simd_dup_f64x4(double x) { return _mm256_set1_pd(x); }
QV_SIMD_INLINE double simd_first_f64x4(f64x4 a) { return _mm256_cvtsd_f64(a); }

QV_SIMD_INLINE f64x4 simd_mul_f64x4(f64x4 a, f64x4 b) { return _mm256_mul_pd(a, b); }
QV_SIMD_INLINE f64x4 simd_add_f64x4(f64x4 a, f64x4 b) { return _mm256_add_pd(a, b); }
QV_SIMD_INLINE f64x4 simd_fmsub_f64x4(f64x4 a, f64x4 b, f64x4 c) { return _mm256_fmsub_pd(a, b, c); }
QV_SIMD_INLINE f64x4 simd_fnmadd_f64x4(f64x4 a, f64x4 b, f64x4 c) { return _mm256_fnmadd_pd(a, b, c); }
QV_SIMD_INLINE f64x4 simd_round_f64x4(f64x4 a) {
  return _mm256_round_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
QV_SIMD_INLINE f64x4 simd_add_if_negative_f64x4(f64x4 r, f64x4 p) {
  return _mm256_blendv_pd(r, _mm256_add_pd(r, p), r);
}

constexpr uint64_t simd_two52_bits = 0x4330000000000000ull;

QV_SIMD_INLINE f64x4 simd_load_shr_f64x4(const uint64_t *src, int n) {
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src));
  x = _mm256_or_si256(_mm256_srl_epi64(x, _mm_cvtsi32_si128(n)), _mm256_set1_epi64x(simd_two52_bits));
  return _mm256_sub_pd(_mm256_castsi256_pd(x), _mm256_set1_pd(4503599627370496.0));
}
QV_SIMD_INLINE void simd_store_shl_f64x4(uint64_t *dst, f64x4 x, int n) {
  __m256i bits = _mm256_castpd_si256(_mm256_add_pd(x, _mm256_set1_pd(4503599627370496.0)));
  bits = _mm256_sll_epi64(_mm256_xor_si256(bits, _mm256_set1_epi64x(simd_two52_bits)), _mm_cvtsi32_si128(n));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), bits);
}
