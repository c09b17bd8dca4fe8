// The arithmetic variants (support/mod64_ops.h) against the independent references: one table of cases run
// over every record this processor runs (AVX2 only where it has AVX2 with FMA; NEON through its intrinsics
// under qemu-arm, through the portable twin elsewhere): the chain of powers, the common-exponent
// exponentiation and the multiplication by a constant, entry by entry, with the entries past the logical end
// that the record says each loop may write. Primes: the arithmetic's edge set (both sides of every power of
// two) below the record's limit, and random ones near 2^40, just below 2^50 and near 2^55; operands at their
// edges (0, 1, p-1) and random.
#include "support/mod64_ops.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/marked_array.h"
#include "common/modular_reference.h"
#include "support/cpu_x86.h"
#include "support/mod64.h"
#include "support/mod64_neon.h"

namespace {

std::vector<const mod64_ops *> runnable_variants() {
  std::vector<const mod64_ops *> v;
  for (const mod64_ops *ops : mod64_variants)
    if (!ops->needs_avx2_fma || detect_avx2_fma()) v.push_back(ops);
  return v;
}

// The edge primes and random primes near 2^40, 2^50 and 2^55, below limit.
std::vector<uint64_t> test_primes(uint64_t limit) {
  std::vector<uint64_t> v;
  for (uint64_t p : modulus_test_primes())
    if (p < limit) v.push_back(p);
  std::mt19937_64 rng(1212);
  for (int i = 0; i < 4; ++i)
    for (uint64_t p : {prime_above((uint64_t(1) << 40) - (rng() >> 34)), prime_below((uint64_t(1) << 50) - (rng() >> 30)),
                       prime_above((uint64_t(1) << 55) - (rng() >> 20))})
      if (p < limit) v.push_back(p);
  return v;
}

std::vector<uint64_t> operands(uint64_t p, std::mt19937_64 &rng, size_t count) {
  std::vector<uint64_t> v = {0, 1, p - 1, 2, p / 2, p - 2};
  while (v.size() < count) v.push_back(rng() % p);
  v.resize(count);
  return v;
}

class Mod64Variant : public testing::TestWithParam<const mod64_ops *> {};

// X[i] = X[0] * b^i: every entry exact, nothing written past the record's overrun, and b left as the scalar
// scaled constant. The counts reach across every path the loops take (single chains for short runs, the
// interleaved and the vector blocks, their tails).
TEST_P(Mod64Variant, PowersAreTheExactChain) {
  const mod64_ops &ops = *GetParam();
  const uint32_t counts[] = {1, 2, 5, 9, 16, 17, 18, 19, 26, 31, 32, 33, 48, 61, 100, 1001};
  std::mt19937_64 rng(8);
  for (uint64_t p : test_primes(ops.p_limit)) {
    SCOPED_TRACE(p);
    ops.init(p);
    // (b, x0): the base at its edges and random, the start at 1 (the kernels' case), random and 0.
    const uint64_t r1 = rng() % p, r2 = rng() % p, r3 = rng() % p;
    const struct {
      uint64_t b, x0;
    } starts[] = {{0, 1}, {1, r1}, {p - 1, 1}, {r2, r3}, {r3, 0}};
    for (const auto &s : starts) {
      for (uint32_t count : counts) {
        marked_array X(count);
        X.a[0] = scaled(s.x0, p);
        ops.powers(X.a, count, s.b);
        uint64_t want = s.x0;
        for (uint32_t i = 0; i < count; ++i, want = ref_mulmod(want, s.b, p))
          ASSERT_EQ(X.a[i], scaled(want, p)) << "b " << s.b << " x0 " << s.x0 << " count " << count << " entry " << i;
        for (size_t i = count + ops.powers_overrun; i < X.n; ++i)
          ASSERT_EQ(X.a[i], untouched) << "count " << count << " entry " << i;
        ASSERT_EQ(smod64_mul(scaled(1, p)), scaled(s.b, p)) << "the scalar constant is b";
      }
    }
  }
}

// a[i] = a[i]^e in place for one exponent, with exponents at their edges; nothing past count is touched.
TEST_P(Mod64Variant, CommonExponentOfEveryEntry) {
  const mod64_ops &ops = *GetParam();
  // Up to 32 values make one group of the FMA loops, 33 two (of 5 and 4 vectors), 70 three of 6 vectors. NEON
  // runs quads: one or two left over run on one vector (1, 2, 5, 6), three in a padded quad (3, 7).
  const uint32_t counts[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 15, 16, 17, 29, 32, 33, 70};
  std::mt19937_64 rng(50);
  for (uint64_t p : test_primes(ops.p_limit)) {
    SCOPED_TRACE(p);
    ops.init(p);
    const std::vector<uint64_t> x = operands(p, rng, 70);
    for (uint64_t e : {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(7), (p - 1) / 2, p - 2, p - 1, UINT64_MAX, rng()}) {
      std::vector<uint64_t> want(x.size());
      for (size_t i = 0; i < x.size(); ++i) want[i] = scaled(ref_powmod(x[i], e, p), p);
      for (uint32_t count : counts) {
        marked_array a(count);
        for (uint32_t i = 0; i < count; ++i) a.a[i] = scaled(x[i], p);
        ops.vec_pow(a.a, count, e);
        for (uint32_t i = 0; i < count; ++i)
          ASSERT_EQ(a.a[i], want[i]) << "x " << x[i] << " e " << e << " count " << count;
        for (size_t i = count; i < a.n; ++i) ASSERT_EQ(a.a[i], untouched) << "e " << e << " count " << count;
      }
    }
  }
}

// a[i] = a[i] * b for the constant of set_const, over whole groups of the record's size and no further.
TEST_P(Mod64Variant, MultiplyByConstantCoversWholeGroups) {
  const mod64_ops &ops = *GetParam();
  std::mt19937_64 rng(60);
  for (uint64_t p : test_primes(ops.p_limit)) {
    SCOPED_TRACE(p);
    ops.init(p);
    const std::vector<uint64_t> x = operands(p, rng, 48);
    for (uint64_t b : operands(p, rng, 8)) {
      ops.set_const(b);
      // NEON: eight per pass while more than four remain, then four (9 and 12 end on the four).
      for (uint32_t count : {0u, 1u, 3u, 4u, 5u, 8u, 9u, 12u, 13u, 29u, 39u}) {
        const uint32_t whole = (count + ops.mul_group - 1) / ops.mul_group * ops.mul_group;
        marked_array a(count);
        for (uint32_t i = 0; i < whole; ++i) a.a[i] = scaled(x[i], p);
        ops.vec_mul_const(a.a, count);
        for (uint32_t i = 0; i < whole; ++i)
          ASSERT_EQ(a.a[i], scaled(ref_mulmod(x[i], b, p), p)) << "b " << b << " count " << count << " entry " << i;
        for (size_t i = whole; i < a.n; ++i) ASSERT_EQ(a.a[i], untouched) << "count " << count;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Records, Mod64Variant, testing::ValuesIn(runnable_variants()),
                         [](const testing::TestParamInfo<const mod64_ops *> &info) { return std::string(info.param->name); });

// The NEON powers take their block constant b^8 prepared from its scaled form: both preparations must give
// the same multiplier.
TEST(Mod64Neon, ConstantFromTheScaledFormActsAsFromThePlainOne) {
  std::mt19937_64 rng(11);
  for (uint64_t p : modulus_test_primes()) {
    SCOPED_TRACE(p);
    mod64_neon_init(p);
    const std::vector<uint64_t> x = operands(p, rng, 16);
    for (uint64_t b : operands(p, rng, 6)) {
      marked_array plain(16), from_scaled(16);
      for (uint32_t i = 0; i < 16; ++i) plain.a[i] = from_scaled.a[i] = scaled(x[i], p);
      smod64_neon_set_const(b);
      smod64_neon_vec_mul_const(plain.a, 16);
      smod64_neon_set_const_scaled(scaled(b, p));
      smod64_neon_vec_mul_const(from_scaled.a, 16);
      for (uint32_t i = 0; i < 16; ++i) {
        ASSERT_EQ(from_scaled.a[i], plain.a[i]) << "b " << b << " entry " << i;
        ASSERT_EQ(plain.a[i], scaled(ref_mulmod(x[i], b, p), p)) << "b " << b << " entry " << i;
      }
    }
  }
}

}  // namespace
