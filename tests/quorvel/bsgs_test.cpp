// The kernel's pieces in one process: the step table and its alignment, the hash table sizing, the baby-step
// hash table with its overflow chains and period detection, and the giant steps of both variants against an
// independent computation of which targets must meet which baby steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "common/sieve_reference.h"
#include "quorvel/bsgs.h"
#include "quorvel/options.h"
#include "quorvel/sieve_run.h"
#include "quorvel/subseq.h"
#include "support/alloc.h"
#include "support/cpu.h"
#include "support/mod64.h"
#include "support/mod64_neon.h"
#include "support/mod64_ops.h"
#include "support/settings.h"

namespace {

void set_range(uint32_t count, uint32_t nmin, uint32_t nmax, uint32_t Q) {
  subseq_count = count;
  n_min = nmin;
  n_max = nmax;
  subseq_Q = Q;
}

TEST(build_steps, covers_the_range_within_the_bounds) {
  struct range_case {
    uint32_t count, nmin, nmax, Q;
    double scale;
    uint32_t min_giant;
  };
  const range_case table[] = {
      {1, 100, 100, 2, 1.1, 1},          // r = 1
      {5, 1000, 1060, 60, 1.1, 1},       // r = 2
      {40, 1000, 1000000, 2, 1.1, 1},
      {40, 1000, 1000000, 2, 0.1, 1},
      {40, 1000, 1000000, 2, 10.0, 1},
      {7, 0, 720000, 720, 1.1, 5000},    // min_giant above r
      {3, 0, 400000000, 2, 0.1, 1},      // baby would pass 32766
  };
  for (const range_case &c : table) {
    SCOPED_TRACE(testing::Message() << c.count << " " << c.nmin << ".." << c.nmax << " Q=" << c.Q);
    set_range(c.count, c.nmin, c.nmax, c.Q);
    scale_giant_opt = c.scale;
    min_giant_opt = c.min_giant;
    const uint64_t r = c.nmax / c.Q - c.nmin / c.Q + 1;
    const uint32_t largest = build_steps();
    for (int pass = 0; pass < 2; pass++) {
      uint32_t seen = 0;
      for (uint32_t i = 1; i <= c.count; i++) {
        const step_pair s = steps[i];
        EXPECT_GE(uint64_t(s.baby) * s.giant, r) << i;
        EXPECT_GE(s.baby, 1u);
        EXPECT_GE(s.giant, 1u);
        EXPECT_LE(s.baby, 32766u);
        EXPECT_LE(s.giant, r);
        EXPECT_LE(s.baby, largest);
        // No wasted baby step: one fewer would not reach r.
        EXPECT_LT(uint64_t(s.baby - 1) * s.giant, r) << i;
        seen = s.baby > seen ? s.baby : seen;
      }
      if (pass == 0) {
        EXPECT_EQ(seen, largest);
      }
      align_steps(8, largest);
    }
    kernel_free_tables();
  }
}

TEST(build_steps, known_pairs) {
  scale_giant_opt = 1.1;
  min_giant_opt = 1;
  set_range(10, 0, 1999, 2);  // r = 1000
  build_steps();
  // sqrt(1000)*1.1 = 34.8 -> 35 giant steps, ceil(1000/35) = 29 baby steps; sqrt(100)*1.1 = 11 -> 91.
  EXPECT_EQ(steps[1].baby, 29u);
  EXPECT_EQ(steps[1].giant, 35u);
  EXPECT_EQ(steps[10].baby, 91u);
  EXPECT_EQ(steps[10].giant, 11u);
  align_steps(8, 91);
  // 29 -> 32 baby steps, and then 32 giant steps suffice; 91 -> 96 would pass baby_max 91: kept.
  EXPECT_EQ(steps[1].baby, 32u);
  EXPECT_EQ(steps[1].giant, 32u);
  EXPECT_EQ(steps[10].baby, 91u);
  EXPECT_EQ(steps[10].giant, 11u);
  kernel_free_tables();

  set_range(1, 100, 100, 2);  // r = 1
  EXPECT_EQ(build_steps(), 1u);
  EXPECT_EQ(steps[1].baby, 1u);
  EXPECT_EQ(steps[1].giant, 1u);
  kernel_free_tables();

  min_giant_opt = 1000;  // above r = 200
  set_range(3, 0, 399, 2);
  EXPECT_EQ(build_steps(), 1u);
  EXPECT_EQ(steps[3].baby, 1u);
  EXPECT_EQ(steps[3].giant, 200u);
  kernel_free_tables();
  min_giant_opt = 1;
}

// The table is a power of two of 256 to 32768 slots that keeps the chains short: where it is not capped, at
// most 0.6 full, or 1.2 where it is halved to stay below the L1 cache, and never more than four times the
// smallest table with that fill. With -H it has exactly the slots of that many bytes, however full.
TEST(size_hash_table, slots_keep_the_chains_short) {
  set_range(1, 0, 100, 2);
  hashtable_size = 0;
  for (uint32_t l1_kb : {1u, 16u, 32u, 64u, 1024u}) {
    for (uint32_t baby : {1u, 8u, 100u, 153u, 154u, 1000u, 5000u, 9000u, 20000u, 32766u}) {
      SCOPED_TRACE(testing::Message() << "L1 " << l1_kb << " Kb, baby_max " << baby);
      L1_cache_size = l1_kb;
      size_hash_table(baby);
      EXPECT_EQ(hsize & (hsize - 1), 0u);
      EXPECT_GE(hsize, 256u);
      EXPECT_LE(hsize, 32768u);
      EXPECT_EQ(hsize_minus1, hsize - 1);
      uint32_t smallest = 256;  // the smallest table at most 0.6 full
      while (0.6 * smallest < std::max(baby, 8u)) smallest *= 2;
      if (smallest <= 32768) {
        EXPECT_GE(hsize, smallest / 2);
      }
      EXPECT_LE(hsize, 4 * smallest);
      EXPECT_EQ(empty_slot, baby + 1);  // past every baby-step index
      kernel_free_tables();
    }
  }
  L1_cache_size = 32;
  for (uint32_t bytes : {1024u, 4096u, 65536u}) {
    hashtable_size = bytes;
    size_hash_table(5000);
    EXPECT_EQ(hsize, bytes / 2);
    kernel_free_tables();
  }
  hashtable_size = 0;
}

struct hit {
  uint32_t i, J, j;
  bool operator==(const hit &o) const { return i == o.i && J == o.J && j == o.j; }
};
std::vector<hit> hits;
void collect(const bsgs_state &, uint32_t i, uint32_t J, uint32_t j, uint64_t) { hits.push_back({i, J, j}); }

// The hits of lookup_targets for targets X (giant step 3, an arbitrary number that must come back). The spare
// entries past the targets hold baby step 0: the lookups may read them, but must never report them.
std::vector<hit> looked_up(const std::vector<uint64_t> &X, uint64_t p) {
  bsgs_state st = {};
  st.targets = alloc_vector_u64(X.size() + 15);
  for (size_t j = 0; j < X.size() + 15; j++) st.targets[j] = j < X.size() ? X[j] : BJ64[0];
  hits.clear();
  lookup_targets(st, static_cast<uint32_t>(X.size()), 3, collect, p);
  safe_free(st.targets);
  return hits;
}

// A table whose entries all hash alike makes one long chain; each must still be found at its own index,
// by lookup_baby and by lookup_targets alike.
TEST(build_baby_table, chains_and_periods) {
  const uint64_t p = 1000003;
  mod64_init(p);
  const uint32_t shift = mod64_data.norm - 2;
  set_range(1, 0, 100, 2);
  hashtable_size = 1024;  // 512 slots
  size_hash_table(1000);
  for (uint32_t baby : {1u, 2u, 7u, 300u, 1000u}) {
    SCOPED_TRACE(baby);
    for (uint32_t J = 0; J < baby; J++) BJ64[J] = uint64_t(J * 512 + 5) << shift;  // one hash
    EXPECT_EQ(build_baby_table(baby), 0u);
    for (uint32_t J = 0; J < baby; J++) EXPECT_EQ(lookup_baby(BJ64[J]), int32_t(J));
    const uint64_t same_hash = uint64_t(baby * 512 + 5) << shift, empty = uint64_t(6) << shift;
    EXPECT_EQ(lookup_baby(same_hash), -1);  // same hash, not there
    EXPECT_EQ(lookup_baby(empty), -1);      // empty slot
    // Every baby step in reverse order (the chain's head first), with the two misses in between.
    std::vector<uint64_t> X = {same_hash};
    std::vector<hit> want;
    for (uint32_t J = baby; J-- > 0;) {
      want.push_back({3, J, static_cast<uint32_t>(X.size())});
      X.push_back(BJ64[J]);
    }
    X.push_back(empty);
    EXPECT_TRUE(looked_up(X, p) == want);
  }
  // Baby steps that repeat after v entries: the build stops there and reports v, with every one of the v in
  // the table, also where the repeat of entry 0 meets a chain of other steps in its slot.
  struct period_case {
    uint32_t v, stride;  // BJ64[J] = (J mod v)*stride + 1, scaled
  };
  const period_case periods[] = {
      {19, 3},    // all in slots of their own
      {19, 512},  // all in the slot of entry 0, one chain
      {1, 3},     // the step after entry 0 is entry 0 again
  };
  for (const period_case &c : periods) {
    SCOPED_TRACE(testing::Message() << "v " << c.v << ", stride " << c.stride);
    for (uint32_t J = 0; J < 1000; J++) BJ64[J] = uint64_t(J % c.v * c.stride + 1) << shift;
    EXPECT_EQ(build_baby_table(1000), c.v);
    std::vector<uint64_t> X;
    std::vector<hit> want;
    for (uint32_t J = 0; J < c.v; J++) {
      EXPECT_EQ(lookup_baby(BJ64[J]), int32_t(J));
      want.push_back({3, J, J});
      X.push_back(BJ64[J]);
    }
    X.push_back(uint64_t(c.v * c.stride + 1) << shift);  // the next value the period left out
    EXPECT_TRUE(looked_up(X, p) == want);
  }
  kernel_free_tables();
  hashtable_size = 0;
}

// Each build clears only the slots the one before filled: nothing of an earlier prime's table may remain,
// whether the new table is shorter, longer or stops early at a period.
TEST(build_baby_table, a_rebuild_leaves_nothing_of_the_last_table) {
  set_range(1, 0, 100, 2);
  hashtable_size = 1024;  // 512 slots
  size_hash_table(400);
  struct build_case {
    uint32_t baby, mult, add;  // BJ64[J] = (J*mult + add) mod p, scaled; mult 0 repeats after one entry
  };
  const build_case builds[] = {{400, 7, 1}, {30, 11, 300}, {400, 13, 2}, {100, 0, 5}, {250, 3, 9}};
  // Below 2^30 the scaled residues lie in the high word alone, above they fill both.
  for (uint64_t p : {uint64_t(1000003), (uint64_t(1) << 40) + 15, uint64_t(72057594037927931ULL)}) {
    SCOPED_TRACE(p);
    mod64_init(p);
    const uint32_t shift = mod64_data.norm - 2;
    std::vector<uint64_t> last;
    for (const build_case &c : builds) {
      SCOPED_TRACE(c.baby);
      std::vector<uint64_t> now(c.baby);
      for (uint32_t J = 0; J < c.baby; J++) now[J] = BJ64[J] = ((J * uint64_t(c.mult) + c.add) % p) << shift;
      const uint32_t n = build_baby_table(c.baby);
      const uint32_t filled = n > 0 ? n : c.baby;
      now.resize(filled);
      for (uint32_t J = 0; J < filled; J++) EXPECT_EQ(lookup_baby(now[J]), int32_t(J));
      for (uint64_t X : last) {
        if (std::find(now.begin(), now.end(), X) == now.end()) {
          EXPECT_EQ(lookup_baby(X), -1);
        }
      }
      std::vector<bool> hit(hsize, false);
      for (uint64_t X : now) hit[baby_hash(X)] = true;
      for (uint32_t slot = 0; slot < hsize; slot++) {
        if (!hit[slot]) {
          EXPECT_EQ(htable[slot], empty_slot) << slot;
        }
      }
      last = now;
    }
  }
  kernel_free_tables();
  hashtable_size = 0;
}

// Targets t = u^e meet baby step e mod baby at giant step e / baby; other targets meet nothing. Both
// variants of the arithmetic (the scalar step, four targets per pass; the vector one, eight) must report
// exactly those, in giant-step order and target order within a step.
TEST(giant_steps, both_variants_find_exactly_the_planted_meetings) {
  const uint64_t primes[] = {1000003, 4294967311ULL, (1ULL << 40) + 15, 72057594037927931ULL};
  for (uint64_t p : primes) {
    SCOPED_TRACE(p);
    ref::lcg rng(p);
    const uint64_t u = 2 + rng.next() % 1000;
    const uint32_t baby = 64, giant = 40, count = 13;  // count: not a multiple of four or eight
    set_range(count, 0, 2 * baby * giant, 2);
    hashtable_size = 0;
    L1_cache_size = 32;
    size_hash_table(baby);
    mod64_neon_init(p);
    const uint32_t shift = mod64_data.norm - 2;
    uint64_t x = 1;
    for (uint32_t J = 0; J < baby; J++, x = ref_mulmod(x, u, p)) BJ64[J] = x << shift;
    ASSERT_EQ(build_baby_table(baby), 0u);
    // G = u^-baby.
    const uint64_t G = ref_powmod(ref_powmod(u, baby, p), p - 2, p);
    std::vector<uint64_t> plain(count);
    std::vector<hit> want;
    std::vector<uint32_t> e(count);
    for (uint32_t j = 0; j < count; j++) {
      if (j % 3 == 2) {
        plain[j] = ref_powmod(u, 3 * uint64_t(baby) * giant + j, p);  // beyond every giant step (order is large)
        e[j] = UINT32_MAX;
      } else {
        e[j] = rng.next() % (baby * giant);
        plain[j] = ref_powmod(u, e[j], p);
      }
    }
    for (uint32_t i = 0; i < giant; i++)
      for (uint32_t j = 0; j < count; j++)
        if (e[j] != UINT32_MAX && e[j] / baby == i) want.push_back({i, e[j] % baby, j});

    for (const mod64_ops *ops : {&mod64_scalar_ops, &mod64_neon_ops}) {
      SCOPED_TRACE(ops->name);
      bsgs_state st = {};
      st.targets = alloc_vector_u64(count + 15);
      for (uint32_t j = 0; j < count; j++) st.targets[j] = plain[j] << shift;
      st.baby = baby;
      hits.clear();
      lookup_targets(st, count, 0, collect, p);
      giant_steps(st, *ops, count, giant, collect, G, p);
      EXPECT_TRUE(hits == want) << hits.size() << " hits, want " << want.size();
      safe_free(st.targets);
    }
    kernel_free_tables();
  }
}

TEST(small_division, matches_64_bit_division) {
  const uint64_t xs[] = {0, 1, 719, 720, 0xFFFFFFFFULL, 0x100000000ULL, 123456789012345ULL, (1ULL << 56) - 5,
                         0xFFFFFFFFFFFFFFFFULL};
  const uint32_t ms[] = {1, 2, 3, 16, 360, 720, 65535};
  for (uint64_t x : xs)
    for (uint32_t m : ms) {
      EXPECT_EQ(mod64_small(x, m), x % m) << x << " " << m;
      EXPECT_EQ(div64_small(x, m), x / m) << x << " " << m;
    }
}

}  // namespace
