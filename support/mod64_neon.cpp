// The NEON forms of the scaled arithmetic: the vector record and the array loops (powers, common
// exponent, multiplication by one constant), eight residues per pass through support/mod64_simd.h.
// Compiled with NEON on ARM; elsewhere the same source runs the portable twin.
#include "support/mod64_neon.h"

#include "support/mod64_simd.h"

mod64_neon_init_data mod64_neon_data;

// Both lanes' copy of v as {lo, lo, hi, hi}.
static void split_pair(uint32_t *dst, uint64_t v) {
  dst[0] = dst[1] = static_cast<uint32_t>(v);
  dst[2] = dst[3] = static_cast<uint32_t>(v >> 32);
}

void mod64_neon_init(uint64_t p) {
  mod64_init(p);
  mod64_neon_init_data &n = mod64_neon_data;
  split_pair(n.four_p, mod64_data.four_p);
  n.scaled_p[0] = n.scaled_p[1] = mod64_data.scaled_p;
  for (uint32_t &w : n.mask_lo) w = static_cast<uint32_t>(mod64_data.quot_mask);
  split_pair(n.scaled_b, 0);
  split_pair(n.scaled_quot, 0);
}

static void store_vector_const(uint64_t b_rep, uint64_t quot) {
  split_pair(mod64_neon_data.scaled_b, b_rep);
  split_pair(mod64_neon_data.scaled_quot, quot);
  mod64_neon_data.scaled_quot[0] >>= 1;
  mod64_neon_data.scaled_quot[1] >>= 1;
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
  smod64_const c = smod64_get_const();
  uint32_t src, next;
  if (X[0] == smod64_one()) {
    // X[8] is then b^8 itself.
    for (uint32_t i = 1; i <= 9; ++i) X[i] = smod64_step(X[i - 1], c);
    smod64_neon_set_const_scaled(X[8]);
    src = 2, next = 10;
  } else {
    for (uint32_t i = 1; i <= 7; ++i) X[i] = smod64_step(X[i - 1], c);
    smod64_neon_set_const_scaled(smod64_pow8(smod64_scale(b)));
    src = 0, next = 8;
  }
  smod64_vmod m = smod64_vmod_load();
  smod64_vconst k = smod64_vconst_load();
  // Each block of eight is the previous one times b^8; the block stays in registers.
  u64x2 x0 = simd_load_u64x2(X + src), x1 = simd_load_u64x2(X + src + 2);
  u64x2 x2 = simd_load_u64x2(X + src + 4), x3 = simd_load_u64x2(X + src + 6);
  for (uint32_t i = next; i < count; i += 8) {
    smod64_vstep(x0, x1, k, m);
    smod64_vstep(x2, x3, k, m);
    simd_store_u64x2(X + i, x0);
    simd_store_u64x2(X + i + 2, x1);
    simd_store_u64x2(X + i + 4, x2);
    simd_store_u64x2(X + i + 6, x3);
  }
}

void smod64_neon_vec_pow(uint64_t *a, uint32_t count, uint64_t e) {
  if (e == 1) return;
  uint32_t i = 0;
  if (e != 0) {
    smod64_vmod m = smod64_vmod_load();
    smod64_vprep v = smod64_vprep_load();
    int top = 63 - __builtin_clzll(e);
    // Eight per pass, two independent groups of four: while one group's products are in flight the other
    // group's can issue. More would spill the sixteen quad registers.
    for (; i + 8 <= count; i += 8) {
      u64x2 r0 = simd_load_u64x2(a + i), r1 = simd_load_u64x2(a + i + 2);
      u64x2 r2 = simd_load_u64x2(a + i + 4), r3 = simd_load_u64x2(a + i + 6);
      const smod64_vconst base01 = smod64_vprepare(r0, r1, m, v), base23 = smod64_vprepare(r2, r3, m, v);
      for (int bit = top - 1; bit >= 0; --bit) {
        const smod64_vconst s01 = smod64_vprepare(r0, r1, m, v), s23 = smod64_vprepare(r2, r3, m, v);
        smod64_vstep(r0, r1, s01, m);
        smod64_vstep(r2, r3, s23, m);
        if ((e >> bit) & 1) {
          smod64_vstep(r0, r1, base01, m);
          smod64_vstep(r2, r3, base23, m);
        }
      }
      simd_store_u64x2(a + i, r0);
      simd_store_u64x2(a + i + 2, r1);
      simd_store_u64x2(a + i + 4, r2);
      simd_store_u64x2(a + i + 6, r3);
    }
    // Four at a time for the rest: the last one to three in a padded group, so that nothing past count
    // is touched.
    while (i < count) {
      alignas(16) uint64_t group[4];
      const uint32_t k = count - i < 4 ? count - i : 4;
      for (uint32_t j = 0; j < 4; ++j) group[j] = j < k ? a[i + j] : smod64_one();
      u64x2 r0 = simd_load_u64x2(group), r1 = simd_load_u64x2(group + 2);
      smod64_vconst base = smod64_vprepare(r0, r1, m, v);
      for (int bit = top - 1; bit >= 0; --bit) {
        smod64_vstep(r0, r1, smod64_vprepare(r0, r1, m, v), m);
        if ((e >> bit) & 1) smod64_vstep(r0, r1, base, m);
      }
      simd_store_u64x2(group, r0);
      simd_store_u64x2(group + 2, r1);
      for (uint32_t j = 0; j < k; ++j) a[i + j] = group[j];
      i += k;
    }
    return;
  }
  for (; i < count; ++i) a[i] = smod64_pow(a[i], e);  // e = 0: the scaled one
}

void smod64_neon_vec_mul_const(uint64_t *a, uint32_t count) {
  smod64_vmod m = smod64_vmod_load();
  smod64_vconst k = smod64_vconst_load();
  for (uint32_t i = 0; i < count; i += 8) {
    u64x2 x0 = simd_load_u64x2(a + i), x1 = simd_load_u64x2(a + i + 2);
    u64x2 x2 = simd_load_u64x2(a + i + 4), x3 = simd_load_u64x2(a + i + 6);
    smod64_vstep(x0, x1, k, m);
    smod64_vstep(x2, x3, k, m);
    simd_store_u64x2(a + i, x0);
    simd_store_u64x2(a + i + 2, x1);
    simd_store_u64x2(a + i + 4, x2);
    simd_store_u64x2(a + i + 6, x3);
  }
}
