// The vector forms of the scaled arithmetic against the scalar forms and the reference, entry by entry:
// natively through the portable twin, under qemu-arm through the NEON intrinsics. Also checks which
// entries past the logical end each loop may touch, and the record's layout that vector code loads from.
#include "support/mod64_neon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/marked_array.h"
#include "common/modular_reference.h"
#include "support/alloc.h"

namespace {

TEST(Mod64Neon, RecordHoldsTheModulusAtItsOffsets) {
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_neon_init(p);
    int s = 65 - bit_length(p);
    uint64_t mask = ~((uint64_t(1) << (s - 4)) - 1);
    EXPECT_EQ(mod64_data.p, p);  // the scalar record is prepared too
    unsigned char bytes[80];
    memcpy(bytes, &mod64_neon_data, 80);
    uint32_t w[4];
    uint64_t d[2];
    memcpy(w, bytes + 0, 16);
    EXPECT_EQ(w[0], uint32_t(4 * p));
    EXPECT_EQ(w[1], uint32_t(4 * p));
    EXPECT_EQ(w[2], uint32_t((4 * p) >> 32));
    EXPECT_EQ(w[3], uint32_t((4 * p) >> 32));
    memcpy(d, bytes + 16, 16);
    EXPECT_EQ(d[0], scaled(p, p));
    EXPECT_EQ(d[1], scaled(p, p));
    memcpy(w, bytes + 32, 16);
    for (uint32_t x : w) EXPECT_EQ(x, uint32_t(mask));
    // B' of the constant 1 is 1 + p or 1 + 2p, whichever reaches the bit length's power of two.
    smod64_neon_set_const(1);
    uint64_t b_rep = 1 + p >= (uint64_t(1) << bit_length(p)) ? 1 + p : 1 + 2 * p;
    memcpy(w, reinterpret_cast<const unsigned char *>(&mod64_neon_data) + 48, 16);
    EXPECT_EQ(w[0], uint32_t(b_rep));
    EXPECT_EQ(w[1], uint32_t(b_rep));
    EXPECT_EQ(w[2], uint32_t(b_rep >> 32));
    EXPECT_EQ(w[3], uint32_t(b_rep >> 32));
  }
}

TEST(Mod64Neon, MultiplyByConstantCoversWholeGroupsOfEight) {
  std::mt19937_64 rng(11);
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_neon_init(p);
    std::vector<uint64_t> bs = {0, 1, 2, p - 1, rng() % p, rng() % p};
    for (uint64_t b : bs) {
      // Prepared from the plain value and from the scaled one: both must act alike.
      for (int from_scaled = 0; from_scaled < 2; ++from_scaled) {
        if (from_scaled)
          smod64_neon_set_const_scaled(scaled(b, p));
        else
          smod64_neon_set_const(b);
        for (uint32_t count : {1u, 8u, 13u, 29u}) {
          uint32_t whole = (count + 7) / 8 * 8;
          marked_array v(count);
          std::vector<uint64_t> x(whole);
          for (uint32_t i = 0; i < whole; ++i) {
            x[i] = i < 4 ? (i == 0 ? 0 : p - i) : rng() % p;
            v.a[i] = scaled(x[i], p);
          }
          smod64_neon_vec_mul_const(v.a, count);
          for (uint32_t i = 0; i < whole; ++i)
            ASSERT_EQ(v.a[i], scaled(ref_mulmod(x[i], b, p), p)) << "b " << b << " count " << count << " entry " << i;
          for (size_t i = whole; i < v.n; ++i) ASSERT_EQ(v.a[i], untouched);
        }
      }
    }
  }
}

TEST(Mod64Neon, PowersAgreeWithScalarForm) {
  std::mt19937_64 rng(12);
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_neon_init(p);
    for (uint64_t b : {uint64_t(1), p - 1, rng() % p}) {
      for (uint64_t x0 : {scaled(1, p), scaled(rng() % p, p), uint64_t(0)}) {
        for (uint32_t count : {1u, 2u, 10u, 17u, 18u, 19u, 25u, 26u, 33u, 100u, 1000u}) {
          std::vector<uint64_t> want(count);
          want[0] = x0;
          smod64_powers(want.data(), count, b);
          marked_array v(count);
          v.a[0] = x0;
          smod64_neon_powers(v.a, count, b);
          for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(v.a[i], want[i]) << "b " << b << " x0 " << x0 << " count " << count << " entry " << i;
          size_t reach = count < 18 ? count : count + 7;
          for (size_t i = reach; i < v.n; ++i) ASSERT_EQ(v.a[i], untouched) << "count " << count << " entry " << i;
          // The scalar constant is b, as after smod64_powers.
          ASSERT_EQ(smod64_mul(scaled(1, p)), scaled(b, p));
        }
        // And the chain itself against the reference, once per start.
        marked_array v(64);
        v.a[0] = x0;
        smod64_neon_powers(v.a, 64, b);
        uint64_t x = x0 >> (63 - bit_length(p));
        for (uint32_t i = 0; i < 64; ++i, x = ref_mulmod(x, b, p)) ASSERT_EQ(v.a[i], scaled(x, p)) << i;
      }
    }
  }
}

TEST(Mod64Neon, VectorPowersAgreeWithScalarForm) {
  std::mt19937_64 rng(13);
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_neon_init(p);
    for (uint64_t e : {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(7), p - 1, UINT64_MAX, rng()}) {
      for (uint32_t count : {0u, 1u, 4u, 6u, 11u}) {
        std::vector<uint64_t> x(count);
        for (uint32_t i = 0; i < count; ++i) x[i] = i < 3 ? (i == 2 ? p - 1 : i) : rng() % p;
        marked_array v(count);
        std::vector<uint64_t> want(count);
        for (uint32_t i = 0; i < count; ++i) v.a[i] = want[i] = scaled(x[i], p);
        smod64_vec_pow(want.data(), count, e);
        smod64_neon_vec_pow(v.a, count, e);
        for (uint32_t i = 0; i < count; ++i) {
          ASSERT_EQ(v.a[i], want[i]) << "e " << e << " count " << count << " entry " << i;
          ASSERT_EQ(v.a[i], scaled(ref_powmod(x[i], e, p), p)) << "e " << e << " entry " << i;
        }
        for (size_t i = count; i < v.n; ++i) ASSERT_EQ(v.a[i], untouched);
      }
    }
  }
}

}  // namespace
