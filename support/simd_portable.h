// Portable back end of the vector interface (support/simd.h): the same operations as the NEON back end,
// computed lane by lane with plain integers, so that results are identical bit for bit. Used where the
// compiler does not target NEON (the x86-64 build, where it is what the NEON code path runs).
#pragma once
#include <cstdint>

// Defined without a guard, so this header has to come before simd_fma_portable.h, which defines
// the macro only if it is still missing.
#define QV_SIMD_INLINE static inline __attribute__((always_inline))

struct u64x2 {
  uint64_t v[2];
};
struct u32x4 {
  uint32_t v[4];
};
struct u32x2 {
  uint32_t v[2];
};
// The member is called val as in NEON's own type, so a kernel can write .val[i] with either back
// end.
struct u32x2x4 {
  u32x2 val[4];
};

QV_SIMD_INLINE u64x2 simd_load_u64x2(const uint64_t *p) { return u64x2{{p[0], p[1]}}; }
QV_SIMD_INLINE void simd_store_u64x2(uint64_t *p, u64x2 a) { p[0] = a.v[0], p[1] = a.v[1]; }
QV_SIMD_INLINE u32x2 simd_load_u32x2(const uint32_t *p) { return u32x2{{p[0], p[1]}}; }
QV_SIMD_INLINE u32x4 simd_load_u32x4(const uint32_t *p) { return u32x4{{p[0], p[1], p[2], p[3]}}; }
QV_SIMD_INLINE void simd_store_u32x4(uint32_t *p, u32x4 a) {
  for (int i = 0; i < 4; i++) p[i] = a.v[i];
}
QV_SIMD_INLINE u64x2 simd_dup_u64x2(uint64_t v) { return u64x2{{v, v}}; }
QV_SIMD_INLINE u32x4 simd_dup_u32x4(uint32_t v) { return u32x4{{v, v, v, v}}; }
QV_SIMD_INLINE u32x2 simd_dup_u32x2(uint32_t v) { return u32x2{{v, v}}; }
// The lane, 0 or 1, is a template parameter because the NEON intrinsic needs it as a compile-time
// constant.
template <int lane>
QV_SIMD_INLINE uint64_t simd_get_lane_u64x2(u64x2 a) {
  return a.v[lane];
}

QV_SIMD_INLINE u64x2 simd_add_u64x2(u64x2 a, u64x2 b) { return u64x2{{a.v[0] + b.v[0], a.v[1] + b.v[1]}}; }
// A lane that goes below zero wraps modulo 2^64: 3 - 5 gives 2^64 - 2, whose set bit 63
// simd_sign_mask_u64x2 turns into a full mask.
QV_SIMD_INLINE u64x2 simd_sub_u64x2(u64x2 a, u64x2 b) { return u64x2{{a.v[0] - b.v[0], a.v[1] - b.v[1]}}; }
QV_SIMD_INLINE u64x2 simd_and_u64x2(u64x2 a, u64x2 b) { return u64x2{{a.v[0] & b.v[0], a.v[1] & b.v[1]}}; }
// The second operand is the one complemented: a = 15 with mask = 5 gives 10.
QV_SIMD_INLINE u64x2 simd_andnot_u64x2(u64x2 a, u64x2 mask) {
  return u64x2{{a.v[0] & ~mask.v[0], a.v[1] & ~mask.v[1]}};
}
QV_SIMD_INLINE u32x4 simd_and_u32x4(u32x4 a, u32x4 b) {
  return u32x4{{a.v[0] & b.v[0], a.v[1] & b.v[1], a.v[2] & b.v[2], a.v[3] & b.v[3]}};
}

// Keep n within 1 to 63: C++ leaves a shift by the full lane width undefined, and the NEON
// immediate starts at 1.
template <int n>
QV_SIMD_INLINE u64x2 simd_shr_n_u64x2(u64x2 a) {
  return u64x2{{a.v[0] >> n, a.v[1] >> n}};
}
template <int n>
QV_SIMD_INLINE u32x2 simd_shr_n_u32x2(u32x2 a) {
  return u32x2{{a.v[0] >> n, a.v[1] >> n}};
}
template <int n>
QV_SIMD_INLINE u32x4 simd_shr_n_u32x4(u32x4 a) {
  return u32x4{{a.v[0] >> n, a.v[1] >> n, a.v[2] >> n, a.v[3] >> n}};
}
// With acc = 5, a = 20 and n = 2 a lane becomes 5 + 5 = 10; bits shifted out are dropped without
// rounding.
template <int n>
QV_SIMD_INLINE u64x2 simd_sra_n_u64x2(u64x2 acc, u64x2 a) {
  return u64x2{{acc.v[0] + (a.v[0] >> n), acc.v[1] + (a.v[1] >> n)}};
}
QV_SIMD_INLINE u64x2 simd_shr_u64x2(u64x2 a, int n) { return u64x2{{a.v[0] >> n, a.v[1] >> n}}; }
// The count is n itself here but -n in the NEON twin, so a kernel should treat the vector as
// opaque: build it with this function and pass it only to simd_shr_by_u64x2.
QV_SIMD_INLINE u64x2 simd_shift_count_u64x2(int n) { return u64x2{{uint64_t(n), uint64_t(n)}}; }
QV_SIMD_INLINE u64x2 simd_shr_by_u64x2(u64x2 a, u64x2 count) {
  return u64x2{{a.v[0] >> count.v[0], a.v[1] >> count.v[1]}};
}
// Bit 63 moved down is 0 or 1, and 0 - 1 wraps to all ones in unsigned arithmetic.
QV_SIMD_INLINE u64x2 simd_sign_mask_u64x2(u64x2 a) {
  return u64x2{{0 - (a.v[0] >> 63), 0 - (a.v[1] >> 63)}};
}

// With a = {2^32 + 2, 3 * 2^32 + 4} and b = {5 * 2^32 + 6, 7 * 2^32 + 8}, lo becomes {2, 4, 6, 8}
// and hi {1, 3, 5, 7}.
QV_SIMD_INLINE void simd_unzip_u32(u64x2 a, u64x2 b, u32x4 *lo, u32x4 *hi) {
  *lo = u32x4{{static_cast<uint32_t>(a.v[0]), static_cast<uint32_t>(a.v[1]), static_cast<uint32_t>(b.v[0]),
               static_cast<uint32_t>(b.v[1])}};
  *hi = u32x4{{static_cast<uint32_t>(a.v[0] >> 32), static_cast<uint32_t>(a.v[1] >> 32),
               static_cast<uint32_t>(b.v[0] >> 32), static_cast<uint32_t>(b.v[1] >> 32)}};
}
QV_SIMD_INLINE u32x2 simd_low_u32x2(u32x4 a) { return u32x2{{a.v[0], a.v[1]}}; }
QV_SIMD_INLINE u32x2 simd_high_u32x2(u32x4 a) { return u32x2{{a.v[2], a.v[3]}}; }
QV_SIMD_INLINE u32x4 simd_combine_u32x4(u32x2 lo, u32x2 hi) { return u32x4{{lo.v[0], lo.v[1], hi.v[0], hi.v[1]}}; }

// One factor is widened before the multiplication; in 32 bits, 65536 * 65536 would give 0 instead
// of 2^32. The largest product, (2^32 - 1)^2, still fits a 64-bit lane.
QV_SIMD_INLINE u64x2 simd_mull_u32(u32x2 a, u32x2 b) {
  return u64x2{{uint64_t(a.v[0]) * b.v[0], uint64_t(a.v[1]) * b.v[1]}};
}
// The product always fits, but adding it to acc can pass 2^64, and that carry is lost.
QV_SIMD_INLINE u64x2 simd_mlal_u32(u64x2 acc, u32x2 a, u32x2 b) {
  return u64x2{{acc.v[0] + uint64_t(a.v[0]) * b.v[0], acc.v[1] + uint64_t(a.v[1]) * b.v[1]}};
}
QV_SIMD_INLINE u64x2 simd_mlsl_u32(u64x2 acc, u32x2 a, u32x2 b) {
  return u64x2{{acc.v[0] - uint64_t(a.v[0]) * b.v[0], acc.v[1] - uint64_t(a.v[1]) * b.v[1]}};
}
QV_SIMD_INLINE u32x4 simd_mul_u32x4(u32x4 a, u32x4 b) {
  return u32x4{{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
QV_SIMD_INLINE u32x4 simd_mla_u32x4(u32x4 acc, u32x4 a, u32x4 b) {
  return u32x4{{acc.v[0] + a.v[0] * b.v[0], acc.v[1] + a.v[1] * b.v[1], acc.v[2] + a.v[2] * b.v[2],
                acc.v[3] + a.v[3] * b.v[3]}};
}
// Lanes wrap modulo 2^32 and no borrow crosses between them: 10 - 3 * 4 gives 2^32 - 2.
QV_SIMD_INLINE u32x4 simd_mls_u32x4(u32x4 acc, u32x4 a, u32x4 b) {
  return u32x4{{acc.v[0] - a.v[0] * b.v[0], acc.v[1] - a.v[1] * b.v[1], acc.v[2] - a.v[2] * b.v[2],
                acc.v[3] - a.v[3] * b.v[3]}};
}
// The chosen lane of v is copied to both lanes, so the result is that of simd_mull_u32 with a
// constant second factor.
template <int lane>
QV_SIMD_INLINE u64x2 simd_mull_lane_u32(u32x2 a, u32x2 v) {
  return simd_mull_u32(a, simd_dup_u32x2(v.v[lane]));
}
template <int lane>
QV_SIMD_INLINE u64x2 simd_mlal_lane_u32(u64x2 acc, u32x2 a, u32x2 v) {
  return simd_mlal_u32(acc, a, simd_dup_u32x2(v.v[lane]));
}
template <int lane>
QV_SIMD_INLINE u64x2 simd_mlsl_lane_u32(u64x2 acc, u32x2 a, u32x2 v) {
  return simd_mlsl_u32(acc, a, simd_dup_u32x2(v.v[lane]));
}
// Here v has just two lanes although acc and a have four, so lane is 0 or 1.
template <int lane>
QV_SIMD_INLINE u32x4 simd_mls_lane_u32x4(u32x4 acc, u32x4 a, u32x2 v) {
  return simd_mls_u32x4(acc, a, simd_dup_u32x4(v.v[lane]));
}
// Widening comes before the shift, as shifting a 32-bit value by 32 is undefined.
QV_SIMD_INLINE u64x2 simd_shl32_u32x2(u32x2 a) { return u64x2{{uint64_t(a.v[0]) << 32, uint64_t(a.v[1]) << 32}}; }

// Words 10, 11, 12, 13 at p with lane 1 go to v[1] of val[0] to val[3], and lane 0 keeps what it
// held. Since v is passed by value, the caller has to keep the result; one call per lane fills all
// four vectors.
template <int lane>
QV_SIMD_INLINE u32x2x4 simd_load4_lane_u32x2(const uint32_t *p, u32x2x4 v) {
  for (int i = 0; i < 4; i++) v.val[i].v[lane] = p[i];
  return v;
}
// Gives the same split as simd_unzip_u32 for a single vector: {2^32 + 2, 3 * 2^32 + 4} yields lo
// {2, 4} and hi {1, 3}.
QV_SIMD_INLINE void simd_unzip_u32x2(u64x2 a, u32x2 *lo, u32x2 *hi) {
  *lo = u32x2{{static_cast<uint32_t>(a.v[0]), static_cast<uint32_t>(a.v[1])}};
  *hi = u32x2{{static_cast<uint32_t>(a.v[0] >> 32), static_cast<uint32_t>(a.v[1] >> 32)}};
}
QV_SIMD_INLINE u32x2 simd_and_u32x2(u32x2 a, u32x2 b) { return u32x2{{a.v[0] & b.v[0], a.v[1] & b.v[1]}}; }
QV_SIMD_INLINE u32x2 simd_mul_u32x2(u32x2 a, u32x2 b) { return u32x2{{a.v[0] * b.v[0], a.v[1] * b.v[1]}}; }
QV_SIMD_INLINE u32x2 simd_mla_u32x2(u32x2 acc, u32x2 a, u32x2 b) {
  return u32x2{{acc.v[0] + a.v[0] * b.v[0], acc.v[1] + a.v[1] * b.v[1]}};
}
// Only the low 32 bits of the product count, which is enough when the true difference is known to
// fit in 32 bits.
QV_SIMD_INLINE u32x2 simd_mls_u32x2(u32x2 acc, u32x2 a, u32x2 b) {
  return u32x2{{acc.v[0] - a.v[0] * b.v[0], acc.v[1] - a.v[1] * b.v[1]}};
}
QV_SIMD_INLINE u64x2 simd_xor_u64x2(u64x2 a, u64x2 b) { return u64x2{{a.v[0] ^ b.v[0], a.v[1] ^ b.v[1]}}; }
QV_SIMD_INLINE u64x2 simd_or_u64x2(u64x2 a, u64x2 b) { return u64x2{{a.v[0] | b.v[0], a.v[1] | b.v[1]}}; }
