// The scalar modular arithmetic against independent references (wide or doubling products, long
// division, brute force), over the edge primes and operands where shifts, masks and estimates are tightest.
#include "support/mod64.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "common/modular_reference.h"

namespace {

// Operands where the offset by p, the normalisation and the corrections are at their edges, plus random ones.
std::vector<uint64_t> operands(uint64_t p, std::mt19937_64 &rng, int random_count) {
  std::vector<uint64_t> v = {0, 1, 2, 3, p / 2, p / 2 + 1, p - 2, p - 1};
  for (int i = 0; i < random_count; ++i) v.push_back(rng() % p);
  return v;
}

const std::vector<uint64_t> &small_primes() {
  static const std::vector<uint64_t> v = [] {
    std::vector<uint64_t> r;
    for (uint64_t n = 3; n < 1200; n += 2)
      if (is_prime_u64(n)) r.push_back(n);
    return r;
  }();
  return v;
}

TEST(Mod64Init, RecordFollowsFromTheModulus) {
  int exact_floor = 0, one_more = 0;
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_init(p);
    int s = 65 - bit_length(p);
    EXPECT_EQ(mod64_data.p, p);
    EXPECT_EQ(mod64_data.norm, uint32_t(s));
    EXPECT_EQ(mod64_data.four_p, 4 * p);
    EXPECT_EQ(mod64_data.scaled_p, p * (uint64_t(1) << (s - 2)));
    EXPECT_EQ(mod64_data.scaled_p >> 62, 1u);
    EXPECT_EQ(~mod64_data.quot_mask + 1, uint64_t(1) << (s - 4));
    uint64_t floor = ref_floor_recip(p);
    if (mod64_data.recip == floor)
      ++exact_floor;
    else if (mod64_data.recip == floor + 1)
      ++one_more;
    else
      ADD_FAILURE() << "recip " << mod64_data.recip << " floor " << floor;
  }
  // Every test below runs over the same primes, so both forms of the reciprocal are covered.
  EXPECT_GT(exact_floor, 0);
  EXPECT_GT(one_more, 0);
}

TEST(ModularReference, DoublingAgreesWithWideProduct) {
#if defined(__SIZEOF_INT128__)
  std::mt19937_64 rng(5);
  for (uint64_t p : modulus_test_primes())
    for (uint64_t a : operands(p, rng, 3))
      for (uint64_t b : operands(p, rng, 3))
        ASSERT_EQ(ref_mulmod_double_add(a, b, p), static_cast<uint64_t>((unsigned __int128)a * b % p));
#else
  GTEST_SKIP() << "no wide product to compare with";
#endif
}

TEST(Mulmod64, ExactOverEdgeAndRandomOperands) {
  std::mt19937_64 rng(1);
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_init(p);
    std::vector<uint64_t> v = operands(p, rng, 24);
    for (uint64_t a : v) {
      ASSERT_EQ(sqrmod64(a), ref_mulmod(a, a, p)) << a;
      for (uint64_t b : v) ASSERT_EQ(mulmod64(a, b), ref_mulmod(a, b, p)) << a << " * " << b;
    }
  }
}

TEST(Mulmod64, ExhaustiveJustAbove720) {
  for (uint64_t p : {uint64_t(727), uint64_t(733)}) {
    mod64_init(p);
    for (uint64_t a = 0; a < p; ++a) {
      ASSERT_EQ(sqrmod64(a), a * a % p) << p << ": " << a;
      for (uint64_t b = 0; b < p; ++b) ASSERT_EQ(mulmod64(a, b), a * b % p) << p << ": " << a << " * " << b;
    }
  }
}

TEST(Powmod64, MatchesReferenceIncludingExtremeExponents) {
  std::mt19937_64 rng(2);
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_init(p);
    std::vector<uint64_t> exps = {0, 1, 2, 3, p - 2, p - 1, UINT64_MAX, rng(), rng() % p};
    for (uint64_t b : operands(p, rng, 2))
      for (uint64_t e : exps) ASSERT_EQ(powmod64(b, e), ref_powmod(b, e, p)) << b << "^" << e;
    EXPECT_EQ(powmod64(0, 0), 1u);
    EXPECT_EQ(powmod64(0, 5), 0u);
  }
}

TEST(Mod64Const, PreparedConstantAndVectorForms) {
  std::mt19937_64 rng(3);
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_init(p);
    std::vector<uint64_t> src = operands(p, rng, 8);  // 16 entries: whole blocks of 8, 4 and 2
    ASSERT_EQ(src.size(), 16u);
    for (uint64_t b : operands(p, rng, 4)) {
      mod64_set_const(b);
      std::vector<uint64_t> want(16);
      for (size_t i = 0; i < 16; ++i) {
        want[i] = ref_mulmod(src[i], b, p);
        ASSERT_EQ(mulmod64_const(src[i], b), want[i]) << src[i] << " * " << b;
      }
      for (auto form : {vec_mulmod64_const8, vec_mulmod64_const4, vec_mulmod64_const2}) {
        std::vector<uint64_t> dst(17, 7);
        form(src.data(), dst.data(), 16);
        EXPECT_EQ(std::vector<uint64_t>(dst.begin(), dst.begin() + 16), want);
        EXPECT_EQ(dst[16], 7u);
        std::vector<uint64_t> in_place = src;
        form(in_place.data(), in_place.data(), 16);
        EXPECT_EQ(in_place, want);
      }
    }
    std::vector<uint64_t> a = src;
    uint64_t e = rng();
    vec_powmod64(a.data(), 16, e);
    for (size_t i = 0; i < 16; ++i) ASSERT_EQ(a[i], ref_powmod(src[i], e, p));
  }
}

TEST(Invmod32_64, BruteForceOverSmallPrimes) {
  for (uint64_t p : small_primes()) {
    for (uint32_t a = 1; a < p; ++a) {
      uint64_t inv = invmod32_64(a, -1, p);
      ASSERT_LT(inv, p) << a << " mod " << p;
      ASSERT_EQ(inv * a % p, 1u) << a << " mod " << p;
      ASSERT_EQ(invmod32_64(a, +1, p), (p - inv) % p) << a << " mod " << p;
    }
  }
}

TEST(Invmod32_64, LargePrimesAndEdgeArguments) {
  std::mt19937_64 rng(4);
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    std::vector<uint32_t> as = {1, 2, 3, 0xffffffffu, 0x80000000u};
    if (p <= 0xffffffffu) as.push_back(static_cast<uint32_t>(p - 1));
    if (p <= 0xffffffffu) as.push_back(static_cast<uint32_t>((p - 1) / 2));  // p mod a = 1
    for (int i = 0; i < 6; ++i) as.push_back(static_cast<uint32_t>(rng()) | 1);
    for (uint32_t a : as) {
      if (a >= p) continue;
      uint64_t inv = invmod32_64(a, -1, p);
      ASSERT_LT(inv, p) << a;
      ASSERT_EQ(ref_mulmod(inv, a, p), 1u) << a;
      ASSERT_EQ(invmod32_64(a, +1, p), p - inv) << a;
    }
  }
}

TEST(Legendre32_64, BruteForceOverSmallPrimes) {
  std::vector<int32_t> as = {1, -1, 2, -2, INT32_MAX, INT32_MIN, INT32_MIN + 1, 1 << 30, -(1 << 30)};
  for (int32_t a = -1500; a <= 1500; ++a) as.push_back(a);
  for (uint64_t p : small_primes()) {
    std::vector<bool> square(p, false);
    for (uint64_t x = 1; x < p; ++x) square[x * x % p] = true;
    for (int32_t a : as) {
      int64_t r = ((int64_t(a) % int64_t(p)) + int64_t(p)) % int64_t(p);
      if (r == 0) continue;
      ASSERT_EQ(legendre32_64(a, p), square[r] ? 1 : -1) << a << " mod " << p;
    }
  }
}

TEST(Legendre32_64, EulerCriterionForLargePrimes) {
  std::mt19937_64 rng(6);
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    std::vector<int32_t> as = {1, -1, 2, -2, 3, -3, INT32_MAX, INT32_MIN, 1 << 30, -(1 << 29)};
    for (int i = 0; i < 8; ++i) as.push_back(static_cast<int32_t>(rng()));
    for (int32_t a : as) {
      if (a == 0) continue;
      uint64_t r = a > 0 ? uint64_t(a) % p : (p - (uint64_t(0) - uint64_t(int64_t(a))) % p) % p;
      if (r == 0) continue;
      uint64_t euler = ref_powmod(r, (p - 1) / 2, p);
      ASSERT_TRUE(euler == 1 || euler == p - 1);
      ASSERT_EQ(legendre32_64(a, p), euler == 1 ? 1 : -1) << a;
    }
  }
}

// ---- scaled form ----

// The scaled form of x, computed without the library.
TEST(Smod64, OneScaleAndUnscale) {
  for (uint64_t p : modulus_test_primes()) {
    mod64_init(p);
    EXPECT_EQ(smod64_one(), scaled(1, p));
    EXPECT_EQ(smod64_scale(p - 1), scaled(p - 1, p));
    EXPECT_EQ(smod64_unscale(scaled(p - 1, p)), p - 1);
  }
}

TEST(Smod64, StepByPreparedConstantIsExact) {
  std::mt19937_64 rng(7);
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_init(p);
    std::vector<uint64_t> v = operands(p, rng, 20);
    for (uint64_t b : v) {
      smod64_set_const(b);
      for (uint64_t x : v) ASSERT_EQ(smod64_mul(scaled(x, p)), scaled(ref_mulmod(x, b, p), p)) << x << " * " << b;
    }
  }
}

TEST(Smod64, PowersFollowTheChain) {
  std::mt19937_64 rng(8);
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_init(p);
    for (uint64_t b : {uint64_t(0), uint64_t(1), p - 1, rng() % p}) {
      for (uint64_t x0 : {uint64_t(1), rng() % p}) {
        // Short runs take one chain; from 16 on, four interleaved ones with a tail.
        for (uint32_t count : {1u, 2u, 4u, 5u, 8u, 9u, 15u, 16u, 17u, 19u, 23u, 64u, 1001u}) {
          std::vector<uint64_t> X(count + 4, 12345);
          X[0] = scaled(x0, p);
          smod64_powers(X.data(), count, b);
          uint64_t want = x0;
          for (uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(X[i], scaled(want, p)) << "b " << b << " count " << count << " entry " << i;
            want = ref_mulmod(want, b, p);
          }
          for (uint32_t i = count; i < count + 4; ++i) ASSERT_EQ(X[i], 12345u);
          ASSERT_EQ(smod64_mul(scaled(1, p)), scaled(b, p)) << "the prepared constant stays b";
        }
      }
    }
  }
}

TEST(Smod64, PowersAndVectorPowers) {
  std::mt19937_64 rng(9);
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_init(p);
    smod64_set_const(3);  // the powers must not depend on the prepared constant
    std::vector<uint64_t> xs = operands(p, rng, 3);
    std::vector<uint64_t> exps = {0, 1, 2, 3, 8, p - 1, UINT64_MAX, rng()};
    for (uint64_t x : xs) {
      for (uint64_t e : exps) ASSERT_EQ(smod64_pow(scaled(x, p), e), scaled(ref_powmod(x, e, p), p)) << x << "^" << e;
      ASSERT_EQ(smod64_pow8(scaled(x, p)), scaled(ref_powmod(x, 8, p), p)) << x;
    }
    for (uint64_t e : exps) {
      std::vector<uint64_t> a;
      for (uint64_t x : xs) a.push_back(scaled(x, p));
      a.push_back(99);
      smod64_vec_pow(a.data(), static_cast<uint32_t>(xs.size()), e);
      for (size_t i = 0; i < xs.size(); ++i) ASSERT_EQ(a[i], scaled(ref_powmod(xs[i], e, p), p)) << xs[i] << "^" << e;
      ASSERT_EQ(a.back(), 99u);
    }
    // The constant prepared before is still in force.
    EXPECT_EQ(smod64_mul(scaled(5, p)), scaled(15 % p, p));
  }
}

// Two interleaved chains with exponents of different lengths (each starts at its own top bit), and the
// exponents 0 and 1 on either side.
TEST(Smod64, TwoInterleavedPowers) {
  std::mt19937_64 rng(11);
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_init(p);
    const uint64_t exps[] = {0, 1, 2, 3, 60, 16666, p - 1, UINT64_MAX, rng()};
    for (uint64_t x0 : operands(p, rng, 2))
      for (uint64_t e0 : exps)
        for (uint64_t e1 : exps) {
          uint64_t x1 = rng() % p, r0 = 0, r1 = 0;
          smod64_pow2(scaled(x0, p), e0, scaled(x1, p), e1, &r0, &r1);
          ASSERT_EQ(r0, scaled(ref_powmod(x0, e0, p), p)) << x0 << "^" << e0 << " beside ^" << e1;
          ASSERT_EQ(r1, scaled(ref_powmod(x1, e1, p), p)) << x1 << "^" << e1 << " beside ^" << e0;
        }
  }
}

TEST(Smod64, VectorMultiplyCoversWholeGroupsOfFour) {
  std::mt19937_64 rng(10);
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_init(p);
    uint64_t b = rng() % p;
    smod64_set_const(b);
    for (uint32_t count : {0u, 1u, 3u, 4u, 5u, 13u}) {
      uint32_t whole = (count + 3) / 4 * 4;
      std::vector<uint64_t> x(whole + 4);
      for (uint64_t &v : x) v = rng() % p;
      std::vector<uint64_t> a(x.size());
      for (size_t i = 0; i < x.size(); ++i) a[i] = scaled(x[i], p);
      smod64_vec_mul_const(a.data(), count);
      for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(a[i], scaled(i < whole ? ref_mulmod(x[i], b, p) : x[i], p)) << "count " << count << " entry " << i;
    }
  }
}

}  // namespace
