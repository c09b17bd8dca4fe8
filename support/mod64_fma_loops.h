// The loops of support/mod64_fma.h, written against the four-lane double operations of support/simd.h, for
// the two files that build them (mod64_fma.cpp: portable twin; mod64_fma_avx2.cpp: AVX2). Everything here
// has internal linkage, so each includer keeps its own copy compiled for its own instruction set.
//
// One product, a*b mod p for exact integers a, b in [0, p), p < 2^50:
//   h = fl(a*b), l = a*b - h (exact, one fused multiply-subtract), q = round(h * (1/p)),
//   r = (h - q*p) + l (the fused step and the sum are exact: integers below 2^53), plus p when negative.
// The estimate h/p carries three roundings, a relative error below 2^-51, so it is within 3/8 of the true
// quotient (below 2^50) and r lies in (-p, p). With a prepared constant c, q = round(a * fl(c/p)) instead,
// which does not wait for h.
// The chains of the powers and of the common-exponent exponentiation keep their values in (-p, p) and correct
// only what they store. Measured (bench/mod64_bench, p near 2^40, AMD EPYC, AVX2, three alternated rounds on
// the shared machine): 16 values to a 40-bit exponent 414-439 -> 319-362 ns, 64 values 1016 -> 753-853 ns,
// the chain of powers 1897-2118 -> 1430-1443 ns.
#pragma once
#include <cstdint>

#include "support/mod64.h"
#include "support/mod64_fma.h"
#include "support/simd.h"

namespace {

struct fma_modulus {
  f64x4 p, pinv;
  int shift;
};

QV_SIMD_INLINE fma_modulus fma_modulus_load() {
  const mod64_fma_init_data &d = mod64_fma_data;
  return fma_modulus{simd_dup_f64x4(d.p), simd_dup_f64x4(d.pinv), d.shift};
}

// a*b - q*p exactly, in (-p, p): the same bound holds for signed a and b in (-p, p), since it rests on |a*b|
// < p^2 alone, so a chain of products can leave its values in (-p, p) and bring only the last into [0, p).
QV_SIMD_INLINE f64x4 fma_reduce_signed(f64x4 h, f64x4 l, f64x4 q, const fma_modulus &m) {
  return simd_add_f64x4(simd_fnmadd_f64x4(simd_round_f64x4(q), m.p, h), l);
}

// a*b per lane for a, b in (-p, p), the result in (-p, p).
QV_SIMD_INLINE f64x4 fma_mul_signed(f64x4 a, f64x4 b, const fma_modulus &m) {
  f64x4 h = simd_mul_f64x4(a, b);
  return fma_reduce_signed(h, simd_fmsub_f64x4(a, b, h), simd_mul_f64x4(h, m.pinv), m);
}

// a*c per lane for a in (-p, p), with c_quot = fl(c * (1/p)); the result in (-p, p).
QV_SIMD_INLINE f64x4 fma_mul_const_signed(f64x4 a, f64x4 c, f64x4 c_quot, const fma_modulus &m) {
  f64x4 h = simd_mul_f64x4(a, c);
  return fma_reduce_signed(h, simd_fmsub_f64x4(a, c, h), simd_mul_f64x4(a, c_quot), m);
}

// a*b mod p and a*c mod p per lane, in [0, p).
QV_SIMD_INLINE f64x4 fma_mul(f64x4 a, f64x4 b, const fma_modulus &m) {
  return simd_add_if_negative_f64x4(fma_mul_signed(a, b, m), m.p);
}
QV_SIMD_INLINE f64x4 fma_mul_const(f64x4 a, f64x4 c, f64x4 c_quot, const fma_modulus &m) {
  return simd_add_if_negative_f64x4(fma_mul_const_signed(a, c, c_quot, m), m.p);
}

// b^e mod p of the plain residue b, on one lane; e > 0.
QV_SIMD_INLINE f64x4 fma_pow_dup(uint64_t b, uint64_t e, const fma_modulus &m) {
  const f64x4 base = simd_dup_f64x4(static_cast<double>(b));
  f64x4 r = base;
  for (int bit = 62 - __builtin_clzll(e); bit >= 0; --bit) {
    r = fma_mul(r, r, m);
    if ((e >> bit) & 1) r = fma_mul(r, base, m);
  }
  return r;
}

// X[i] = X[i-1] * b: X[0..3] by the scalar step, then four independent chains of four lanes, each block of
// sixteen the one before times b^16. Short runs stay scalar.
QV_SIMD_INLINE void fma_powers_loop(uint64_t *X, uint32_t count, uint64_t b) {
  smod64_set_const(b);
  if (count < 32) {
    smod64_powers(X, count, b);
    return;
  }
  const smod64_const c = smod64_get_const();
  for (uint32_t i = 1; i < 4; ++i) X[i] = smod64_step(X[i - 1], c);
  const fma_modulus m = fma_modulus_load();
  const f64x4 b4 = fma_pow_dup(b, 4, m);
  const f64x4 b4_quot = simd_mul_f64x4(b4, m.pinv);
  f64x4 v0 = simd_load_shr_f64x4(X, m.shift);
  f64x4 v1 = fma_mul_const(v0, b4, b4_quot, m);
  f64x4 v2 = fma_mul_const(v1, b4, b4_quot, m);
  f64x4 v3 = fma_mul_const(v2, b4, b4_quot, m);
  simd_store_shl_f64x4(X + 4, v1, m.shift);
  simd_store_shl_f64x4(X + 8, v2, m.shift);
  simd_store_shl_f64x4(X + 12, v3, m.shift);
  const f64x4 b16 = fma_mul(fma_mul(b4, b4, m), fma_mul(b4, b4, m), m);
  const f64x4 b16_quot = simd_mul_f64x4(b16, m.pinv);
  // The four chains stay in (-p, p); only the copies stored are brought into [0, p), off the chains' path.
  uint32_t i = 16;
  for (; i < count; i += 16) {
    v0 = fma_mul_const_signed(v0, b16, b16_quot, m);
    v1 = fma_mul_const_signed(v1, b16, b16_quot, m);
    v2 = fma_mul_const_signed(v2, b16, b16_quot, m);
    v3 = fma_mul_const_signed(v3, b16, b16_quot, m);
    if (i + 16 > count) break;
    simd_store_shl_f64x4(X + i, simd_add_if_negative_f64x4(v0, m.p), m.shift);
    simd_store_shl_f64x4(X + i + 4, simd_add_if_negative_f64x4(v1, m.p), m.shift);
    simd_store_shl_f64x4(X + i + 8, simd_add_if_negative_f64x4(v2, m.p), m.shift);
    simd_store_shl_f64x4(X + i + 12, simd_add_if_negative_f64x4(v3, m.p), m.shift);
  }
  if (i < count) {
    // The last, partial block: nothing past count is written.
    uint64_t last[16];
    simd_store_shl_f64x4(last, simd_add_if_negative_f64x4(v0, m.p), m.shift);
    simd_store_shl_f64x4(last + 4, simd_add_if_negative_f64x4(v1, m.p), m.shift);
    simd_store_shl_f64x4(last + 8, simd_add_if_negative_f64x4(v2, m.p), m.shift);
    simd_store_shl_f64x4(last + 12, simd_add_if_negative_f64x4(v3, m.p), m.shift);
    for (uint32_t j = 0; i + j < count; ++j) X[i + j] = last[j];
  }
}

// One group of the common-exponent exponentiation: V vectors (4V lanes) of independent chains. The chain of
// one lane is latency-bound (each step waits some 17 cycles for the step before), so up to eight vectors run
// in the time of one and a group of V vectors costs about the same whatever V is.
template <int V>
QV_SIMD_INLINE void fma_pow_group(uint64_t *group, uint64_t e, int top, const fma_modulus &m) {
  f64x4 x[V], q[V], r[V];
#pragma GCC unroll 8
  for (int v = 0; v < V; ++v) {
    x[v] = simd_load_shr_f64x4(group + 4 * v, m.shift);
    q[v] = simd_mul_f64x4(x[v], m.pinv);
    r[v] = x[v];
  }
  // The chains stay in (-p, p) and are brought into [0, p) once, at the end.
  for (int bit = top; bit >= 0; --bit) {
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) r[v] = fma_mul_signed(r[v], r[v], m);
    if ((e >> bit) & 1) {
#pragma GCC unroll 8
      for (int v = 0; v < V; ++v) r[v] = fma_mul_const_signed(r[v], x[v], q[v], m);
    }
  }
#pragma GCC unroll 8
  for (int v = 0; v < V; ++v) simd_store_shl_f64x4(group + 4 * v, simd_add_if_negative_f64x4(r[v], m.p), m.shift);
}

// a[i] = a[i]^e in groups of at most eight vectors, as few groups as can be and the vectors spread evenly over
// them: 17 values take one group of five vectors rather than a full group of four and one mostly of padding.
// A group is copied out with its last vector padded with the scaled one, so nothing past count is touched.
// Measured (bench/mod64_bench, p near 2^40, AMD EPYC, AVX2): 17 values in 0.53 times the time of groups of
// four vectors (705 -> 373 ns at a 40-bit exponent), 32 in 0.60, 64 in 0.59, 16 unchanged.
QV_SIMD_INLINE void fma_vec_pow_loop(uint64_t *a, uint32_t count, uint64_t e) {
  if (e == 1 || count == 0) return;
  if (e == 0) {
    for (uint32_t i = 0; i < count; ++i) a[i] = smod64_one();
    return;
  }
  const fma_modulus m = fma_modulus_load();
  const int top = 62 - __builtin_clzll(e);
  const uint32_t vectors = (count + 3) / 4, groups = (vectors + 7) / 8;
  const uint32_t per_group = (vectors + groups - 1) / groups;
  for (uint32_t i = 0; i < count; i += 4 * per_group) {
    uint64_t group[32];
    const uint32_t n = count - i < 4 * per_group ? count - i : 4 * per_group;
    const uint32_t V = (n + 3) / 4;
    for (uint32_t j = 0; j < 4 * V; ++j) group[j] = j < n ? a[i + j] : smod64_one();
    switch (V) {
      case 1: fma_pow_group<1>(group, e, top, m); break;
      case 2: fma_pow_group<2>(group, e, top, m); break;
      case 3: fma_pow_group<3>(group, e, top, m); break;
      case 4: fma_pow_group<4>(group, e, top, m); break;
      case 5: fma_pow_group<5>(group, e, top, m); break;
      case 6: fma_pow_group<6>(group, e, top, m); break;
      case 7: fma_pow_group<7>(group, e, top, m); break;
      default: fma_pow_group<8>(group, e, top, m); break;
    }
    for (uint32_t j = 0; j < n; ++j) a[i + j] = group[j];
  }
}

// a[i] = a[i] * (prepared constant), four per pass over whole groups.
QV_SIMD_INLINE void fma_vec_mul_const_loop(uint64_t *a, uint32_t count) {
  const fma_modulus m = fma_modulus_load();
  const f64x4 c = simd_dup_f64x4(mod64_fma_data.const_b), c_quot = simd_dup_f64x4(mod64_fma_data.const_quot);
  for (uint32_t i = 0; i < count; i += 4)
    simd_store_shl_f64x4(a + i, fma_mul_const(simd_load_shr_f64x4(a + i, m.shift), c, c_quot, m), m.shift);
}

}  // namespace
