// The scalar modular arithmetic against independent references (wide or doubling products, long
// division, brute force), over the edge primes and operands where shifts, masks and estimates are tightest.
// The array operations of every arithmetic variant are tested in mod64_ops_test.cpp.
#include "support/mod64.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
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

// The reciprocal is the exact floor or one more; the tests below run over the same primes, so both forms are
// covered.
TEST(Mod64Init, ReciprocalIsTheFloorOrOneMore) {
  int exact_floor = 0, one_more = 0;
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_init(p);
    uint64_t floor = ref_floor_recip(p);
    if (mod64_data.recip == floor)
      ++exact_floor;
    else if (mod64_data.recip == floor + 1)
      ++one_more;
    else
      ADD_FAILURE() << "recip " << mod64_data.recip << " floor " << floor;
  }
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

// The high half of a 64x64-bit product from 16-bit limbs, whose partial products and column sums cannot
// overflow: independent of how the library sums its 32-bit columns.
uint64_t ref_hi64(uint64_t a, uint64_t b) {
  uint64_t col[8] = {};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) col[i + j] += ((a >> (16 * i)) & 0xFFFF) * ((b >> (16 * j)) & 0xFFFF);
  uint64_t carry = 0, hi = 0;
  for (int k = 0; k < 8; ++k) {
    uint64_t v = col[k] + carry;
    if (k >= 4) hi |= (v & 0xFFFF) << (16 * (k - 4));
    carry = v >> 16;
  }
  return hi;
}

// Operands whose 32-bit halves make every column of the product carry (all ones, one half all ones, the top
// bit alone), those of the quotient factors, and random ones.
TEST(Mod64Hi64, ExactWhereTheColumnsCarry) {
  std::vector<uint64_t> v = {0,
                             1,
                             UINT64_MAX,
                             UINT64_MAX - 1,
                             0xFFFFFFFFull,
                             0xFFFFFFFF00000000ull,
                             0x8000000000000000ull,
                             0x80000000ull,
                             0x8000000080000000ull,
                             0xFFFFFFFF00000001ull,
                             0x00000001FFFFFFFFull,
                             0x7FFFFFFFFFFFFFFFull};
  std::mt19937_64 rng(13);
  for (int i = 0; i < 40; ++i) v.push_back(rng());
  for (uint64_t p : {prime_above(uint64_t(1) << 32), prime_below(uint64_t(1) << 55)}) {
    mod64_init(p);
    v.push_back(mod64_data.recip);
    v.push_back(smod64_biased_recip());
    v.push_back(mod64_data.scaled_p);
  }
  for (uint64_t a : v)
    for (uint64_t b : v) ASSERT_EQ(mod64_hi64(a, b), ref_hi64(a, b)) << a << " * " << b;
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

// A multiplier as a kernel's table holds it, B' and W after other fields.
struct table_record {
  uint64_t other;
  uint64_t b, quot;
};

// Every form of the step: by the prepared constant, by B' and W given apart, and by B' and W read from a record.
TEST(Smod64, StepByPreparedConstantIsExact) {
  std::mt19937_64 rng(7);
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_init(p);
    const smod64_const modulus = smod64_get_const();
    std::vector<uint64_t> v = operands(p, rng, 20);
    for (uint64_t b : v) {
      smod64_set_const(b);
      const smod64_const c = smod64_prepare(b, modulus);
      const table_record entry = {~uint64_t(0), c.b, c.quot};
      for (uint64_t x : v) {
        const uint64_t want = scaled(ref_mulmod(x, b, p), p), X = scaled(x, p);
        ASSERT_EQ(smod64_mul(X), want) << x << " * " << b;
        ASSERT_EQ(smod64_step_by(X, modulus, c.b, c.quot), want) << x << " * " << b;
        ASSERT_EQ((smod64_step_at<offsetof(table_record, b), offsetof(table_record, quot)>(X, modulus, &entry)), want)
            << x << " * " << b;
      }
    }
  }
}

TEST(Smod64, Powers) {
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
    // The constant prepared before is still in force.
    EXPECT_EQ(smod64_mul(scaled(5, p)), scaled(15 % p, p));
  }
}

}  // namespace
