// The fast path's arithmetic against the independent references: the double-precision FMA loops (portable
// twin everywhere, AVX2 twin where the processor has it) for primes below 2^50, and the Montgomery
// exponentiation for every prime up to 2^56, entry by entry, with the entries past the logical end that each
// loop may touch. Primes: the edge set of the arithmetic (both sides of every power of two) plus random ones
// near 2^40, just below 2^50 and near 2^55; operands at their edges (0, 1, p-1) and random.
#include "support/mod64_fma.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/marked_array.h"
#include "common/modular_reference.h"
#include "support/alloc.h"
#include "support/cpu_x86.h"
#include "support/mod64_mont.h"

namespace {

struct twin {
  const char *name;
  void (*powers)(uint64_t *, uint32_t, uint64_t);
  void (*vec_pow)(uint64_t *, uint32_t, uint64_t);
  void (*mul_const)(uint64_t *, uint32_t);
};

// The twins this processor runs.
std::vector<twin> fma_twins() {
  std::vector<twin> t = {{"portable", smod64_fma_powers, smod64_fma_vec_pow, smod64_fma_vec_mul_const}};
  if (detect_avx2_fma()) t.push_back({"avx2", smod64_avx2_powers, smod64_avx2_vec_pow, smod64_avx2_vec_mul_const});
  return t;
}

// Edge primes and random primes near 2^40, 2^50 and 2^55, below limit.
std::vector<uint64_t> test_primes(uint64_t limit) {
  std::vector<uint64_t> v;
  for (uint64_t p : modulus_test_primes())
    if (p < limit) v.push_back(p);
  std::mt19937_64 rng(1212);
  for (int i = 0; i < 4; ++i) {
    for (uint64_t p : {prime_above((uint64_t(1) << 40) - (rng() >> 34)), prime_below((uint64_t(1) << 50) - (rng() >> 30)),
                       prime_above((uint64_t(1) << 55) - (rng() >> 20))})
      if (p < limit) v.push_back(p);
  }
  return v;
}

std::vector<uint64_t> operands(uint64_t p, std::mt19937_64 &rng, int random_count) {
  std::vector<uint64_t> v = {0, 1, 2, p / 2, p - 2, p - 1};
  for (int i = 0; i < random_count; ++i) v.push_back(rng() % p);
  return v;
}

void prepare(uint64_t p) {
  mod64_init(p);
  if (p < mod64_fma_limit) mod64_fma_init(p);
}

}  // namespace

TEST(Mod64Fma, PowersAreTheExactChainAndStopAtCount) {
  std::mt19937_64 rng(40);
  const std::vector<uint32_t> counts = {1, 2, 17, 31, 32, 33, 47, 48, 61, 200, 1025};
  for (const twin &t : fma_twins()) {
    SCOPED_TRACE(t.name);
    for (uint64_t p : test_primes(mod64_fma_limit)) {
      SCOPED_TRACE(p);
      prepare(p);
      const uint64_t b = rng() % 3 == 0 ? p - 1 : rng() % p, x0 = rng() % 2 ? 1 : rng() % p;
      for (uint32_t count : counts) {
        marked_array X(count);
        X.a[0] = scaled(x0, p);
        t.powers(X.a, count, b);
        uint64_t want = x0;
        for (uint32_t i = 0; i < count; ++i) {
          ASSERT_EQ(X.a[i], scaled(want, p)) << "count " << count << " entry " << i;
          want = ref_mulmod(want, b, p);
        }
        for (size_t i = count; i < X.n; ++i) ASSERT_EQ(X.a[i], untouched) << "count " << count << " entry " << i;
        // Like the scalar powers, it leaves b prepared as the scaled constant.
        ASSERT_EQ(smod64_mul(scaled(1, p)), scaled(b, p));
      }
    }
  }
}

TEST(Mod64Fma, CommonExponentOfEveryEntry) {
  std::mt19937_64 rng(50);
  for (const twin &t : fma_twins()) {
    SCOPED_TRACE(t.name);
    for (uint64_t p : test_primes(mod64_fma_limit)) {
      SCOPED_TRACE(p);
      prepare(p);
      const std::vector<uint64_t> x = operands(p, rng, 27);
      for (uint64_t e : {uint64_t(0), uint64_t(1), uint64_t(2), (p - 1) / 2, p - 2, p - 1, rng(), rng() >> 20}) {
        for (uint32_t count : {1u, 4u, 15u, 16u, 17u, 33u}) {
          marked_array a(count);
          for (uint32_t i = 0; i < count; ++i) a.a[i] = scaled(x[i], p);
          t.vec_pow(a.a, count, e);
          for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(a.a[i], scaled(ref_powmod(x[i], e, p), p)) << "x " << x[i] << " e " << e << " count " << count;
          for (size_t i = count; i < a.n; ++i) ASSERT_EQ(a.a[i], untouched) << "count " << count;
        }
      }
    }
  }
}

TEST(Mod64Fma, MultiplyByConstantCoversWholeGroupsOfFour) {
  std::mt19937_64 rng(60);
  for (const twin &t : fma_twins()) {
    SCOPED_TRACE(t.name);
    for (uint64_t p : test_primes(mod64_fma_limit)) {
      SCOPED_TRACE(p);
      prepare(p);
      const std::vector<uint64_t> x = operands(p, rng, 34);
      for (uint64_t b : operands(p, rng, 3)) {
        smod64_fma_set_const(b);
        for (uint32_t count : {1u, 4u, 5u, 39u}) {
          marked_array a(count);
          const uint32_t whole = (count + 3) / 4 * 4;
          for (uint32_t i = 0; i < whole; ++i) a.a[i] = scaled(x[i], p);
          t.mul_const(a.a, count);
          for (uint32_t i = 0; i < whole; ++i) ASSERT_EQ(a.a[i], scaled(ref_mulmod(x[i], b, p), p)) << "b " << b;
          for (size_t i = whole; i < a.n; ++i) ASSERT_EQ(a.a[i], untouched) << "count " << count;
        }
      }
    }
  }
}

TEST(Mod64Montgomery, CommonExponentOfEveryEntryUpTo2p56) {
  std::mt19937_64 rng(70);
  for (uint64_t p : test_primes(uint64_t(1) << 56)) {
    SCOPED_TRACE(p);
    mod64_init(p);
    const std::vector<uint64_t> x = operands(p, rng, 3);
    for (uint64_t e : {uint64_t(0), uint64_t(1), uint64_t(2), (p - 1) / 2, p - 2, rng()}) {
      for (uint32_t count : {3u, 9u}) {
        marked_array a(count);
        for (uint32_t i = 0; i < count; ++i) a.a[i] = scaled(x[i], p);
        smod64_mont_vec_pow(a.a, count, e);
        for (uint32_t i = 0; i < count; ++i)
          ASSERT_EQ(a.a[i], scaled(ref_powmod(x[i], e, p), p)) << "x " << x[i] << " e " << e;
        for (size_t i = count; i < a.n; ++i) ASSERT_EQ(a.a[i], untouched);
      }
    }
  }
}
