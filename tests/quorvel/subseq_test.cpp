// Subsequence decomposition: the split against the exponents it came from, the congruence tables against
// a direct computation, the power-residue selection against every factor found by brute force, and the
// choice of Q.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "common/capture.h"
#include "common/modular_reference.h"
#include "quorvel/bsgs.h"
#include "quorvel/sieve_run.h"
#include "support/alloc.h"
#include "support/bitmap.h"
#include "support/cpu.h"
#include "support/cpu_x86.h"
#include "support/mod64.h"
#include "support/mod64_ops.h"
#include "support/output.h"
#include "table_cases.h"

namespace {

const uint32_t candidates[24] = {2, 4, 6, 8, 10, 12, 16, 18, 20, 24, 30, 36, 40, 48, 60, 72, 80, 90, 120, 144, 180, 240, 360, 720};

uint32_t distinct_residues(const std::vector<seq_spec> &seqs, uint32_t Q) {
  uint32_t total = 0;
  for (const seq_spec &s : seqs) {
    std::set<uint32_t> r;
    for (uint32_t n : s.n) r.insert(n % Q);
    total += static_cast<uint32_t>(r.size());
  }
  return total;
}

// Everything the split promises, checked against the exponents of the case.
void check_split(const table_case &tc) {
  uint32_t Q = subseq_Q;
  ASSERT_TRUE(Q % 2 == 0 && 720 % Q == 0) << Q;
  if (tc.Q != 0) {
    EXPECT_EQ(Q, tc.Q);
  }
  uint32_t lo = UINT32_MAX, hi = 0;
  for (const seq_spec &s : tc.seqs) lo = std::min(lo, s.n.front()), hi = std::max(hi, s.n.back());
  ASSERT_EQ(m_low, lo / Q);
  ASSERT_EQ(m_high, hi / Q);
  uint32_t bits = m_high - m_low + 1, next = 0;
  for (uint32_t i = 0; i < tc.seqs.size(); i++) {
    const seq_spec &s = tc.seqs[i];
    std::set<uint32_t> classes;
    for (uint32_t n : s.n) classes.insert(n % Q);
    ASSERT_EQ(SEQ[i].first, next);
    ASSERT_EQ(SEQ[i].last - SEQ[i].first + 1, classes.size());
    auto d = classes.begin();
    for (uint32_t x = SEQ[i].first; x <= SEQ[i].last; x++, d++) {
      EXPECT_EQ(SUBSEQ[x].seq, i);
      EXPECT_EQ(subseq_d[x], *d);
      std::vector<uint32_t> members;
      for (uint32_t n : s.n)
        if (n % Q == *d) members.push_back(n);
      uint32_t g = 0;
      for (uint32_t n : members) g = std::gcd(g, n - members.front());
      if (g == 0) g = 1;
      EXPECT_EQ(SUBSEQ[x].step, g);
      EXPECT_EQ(SUBSEQ[x].residue, members.front() % g);
      std::set<uint32_t> want;
      for (uint32_t n : members) want.insert(n / Q - m_low);
      for (uint32_t bit = 0; bit < bits; bit++)
        EXPECT_EQ(bitmap_test(SUBSEQ[x].bitmap, bit), want.count(bit) == 1) << "subsequence " << x << " bit " << bit;
    }
    next = SEQ[i].last + 1;
  }
  EXPECT_EQ(subseq_count, next);
}

// The exponent residues mod 720 of a sequence: they decide both n mod Q and n mod e for every divisor e.
std::set<uint32_t> residues_720(const seq_spec &s) {
  std::set<uint32_t> r;
  for (uint32_t n : s.n) r.insert(n % 720);
  return r;
}

// Every list of every congruence table equals the subsequences holding an exponent of that residue.
void check_congruence_tables(const table_case &tc) {
  ASSERT_NE(SCL, nullptr);
  for (uint32_t i = 0; i < tc.seqs.size(); i++) {
    std::set<uint32_t> res = residues_720(tc.seqs[i]);
    std::vector<int32_t> index_of(subseq_Q, -1);
    for (uint32_t x = SEQ[i].first; x <= SEQ[i].last; x++) index_of[subseq_d[x]] = static_cast<int32_t>(x);
    uint32_t c = 0;
    for (uint32_t e = 1; e <= 720; e++) {
      if (720 % e != 0) continue;
      for (uint32_t r = 0; r < e; r++) {
        std::set<int32_t> want;
        for (uint32_t R : res)
          if (R % e == r) want.insert(index_of[R % subseq_Q]);
        const int32_t *list = SCL[i][c][r];
        if (want.empty()) {
          EXPECT_EQ(list, nullptr) << "e=" << e << " r=" << r;
          continue;
        }
        ASSERT_NE(list, nullptr) << "e=" << e << " r=" << r;
        std::vector<int32_t> got;
        while (*list != -1) got.push_back(*list++);
        EXPECT_EQ(got, std::vector<int32_t>(want.begin(), want.end())) << "e=" << e << " r=" << r;
      }
      c++;
    }
  }
}

}  // namespace

TEST(Split, RandomSequencesMatchTheirExponents) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 60; round++) {
    table_case tc = random_case(rng, round % 2 == 1);
    SCOPED_TRACE(describe(tc));
    captured([&] { setup_tables(tc); });
    check_split(tc);
    check_congruence_tables(tc);
  }
}

namespace {

// The power-residue rule for p, from its definition: with g = gcd(p-1, 720) and dd = (p-1)/g, y = f^dd has an
// order o dividing g (f = 1/b, or b in the dual form). A term with p | k*b^n+c has v = -k/c = f^n (dual:
// v = -c*k), so v^dd = y^n and n = j (mod o) for the j with y^j = v^dd; no such j: no term is divisible.
struct residue_rule {
  uint64_t dd, y;
  uint32_t o;
};
residue_rule residue_rule_of(const table_case &tc, uint64_t p) {
  uint64_t f = tc.dual ? tc.b % p : ref_powmod(tc.b % p, p - 2, p);
  residue_rule r;
  r.dd = (p - 1) / std::gcd(p - 1, uint64_t{720});
  r.y = ref_powmod(f, r.dd, p);
  r.o = 1;
  for (uint64_t t = r.y; t != 1; t = ref_mulmod(t, r.y, p)) r.o++;
  return r;
}
// The j of sequence s, or -1 when v^dd is no power of y.
int32_t residue_class(const residue_rule &r, const seq_spec &s, uint64_t p) {
  uint64_t v = s.c > 0 ? p - s.k : s.k;
  uint64_t z = ref_powmod(v, r.dd, p), t = 1;
  for (uint32_t j = 0; j < r.o; j++, t = ref_mulmod(t, r.y, p))
    if (t == z) return static_cast<int32_t>(j);
  return -1;
}

// The c-th divisor of 720 in increasing order.
uint32_t divisor_column(uint32_t e) {
  uint32_t c = 0;
  for (uint32_t d = 1; d < e; d++) c += 720 % d == 0;
  return c;
}

}  // namespace

// For a term divisible by p the subsequence holding it must be listed for residue n mod o, or the kernel
// would miss the factor.
TEST(Split, PowerResidueSelectionKeepsEveryFactor) {
  std::mt19937 rng(77);
  std::vector<uint32_t> primes = primes_between(721, 20000);
  uint64_t checked = 0;
  for (int round = 0; round < 30; round++) {
    table_case tc = random_case(rng);
    SCOPED_TRACE(describe(tc));
    captured([&] { setup_tables(tc); });
    uint32_t n_top = tc.seqs[0].n.back();
    for (const seq_spec &s : tc.seqs) n_top = std::max(n_top, s.n.back());
    std::vector<uint64_t> bn(n_top + 1);
    for (uint32_t p : primes) {
      bn[0] = 1;
      for (uint32_t n = 1; n <= n_top; n++) bn[n] = bn[n - 1] * tc.b % p;
      if (std::gcd(p - 1, 720u) == 2) continue;  // every subsequence is searched
      const residue_rule r = residue_rule_of(tc, p);
      ASSERT_EQ(720 % r.o, 0u);
      for (uint32_t i = 0; i < tc.seqs.size(); i++) {
        const seq_spec &s = tc.seqs[i];
        for (uint32_t n : s.n) {
          if (!term_divisible(bn[n], s.k, s.c, tc.dual, p)) continue;
          uint32_t x = subseq_of(i, n);
          int32_t j = residue_class(r, s, p);
          ASSERT_EQ(j, static_cast<int32_t>(n % r.o)) << "p=" << p << " n=" << n;
          const int32_t *list = SCL[i][divisor_column(r.o)][j];
          ASSERT_NE(list, nullptr) << "p=" << p << " n=" << n << " o=" << r.o << " j=" << j;
          bool listed = false;
          for (; *list != -1; list++) listed |= static_cast<uint32_t>(*list) == x;
          EXPECT_TRUE(listed) << "p=" << p << " n=" << n << " subsequence " << x;
          checked++;
        }
      }
    }
  }
  EXPECT_GT(checked, 100u);  // the cases must actually have factors to check
}

// The kernel's selection searches exactly the subsequences the rule above leaves, of exactly the sequences
// the Legendre filter kept, on both variants: with g = 2 (or -X) all subsequences of those sequences, else
// those of sequence i that hold an exponent n = j (mod o), and none when sequence i has no j.
TEST(Split, SelectionSearchesExactlyTheSubsequencesTheRuleLeaves) {
  std::mt19937 rng(4242);
  std::vector<uint64_t> primes;
  for (uint32_t p : primes_between(721, 8000)) primes.push_back(p);
  for (uint64_t p : {4294967311ULL, (1ULL << 40) + 15, 72057594037927931ULL}) primes.push_back(p);
  hashtable_size = 0;
  L1_cache_size = 32;
  uint64_t searched = 0, skipped = 0;
  for (int round = 0; round < 24; round++) {
    table_case tc = random_case(rng);
    tc.skip_cubic = round % 8 == 7;
    SCOPED_TRACE(describe(tc) + (tc.skip_cubic ? " -X" : ""));
    captured([&] { setup_tables(tc); });
    size_hash_table(1);  // the order table and the base powers
    for (const mod64_ops *ops : mod64_variants) {
      if (ops->needs_avx2_fma && !detect_avx2_fma()) continue;
      SCOPED_TRACE(ops->name);
      bsgs_state st = {};
      st.targets = alloc_vector_u64(subseq_count + 15);
      st.target_subseq = static_cast<uint32_t *>(safe_malloc(subseq_count * sizeof(uint32_t)));
      st.seq_eligible = static_cast<uint8_t *>(safe_malloc(seq_count));
      st.m_low = m_low;
      for (uint64_t p : primes) {
        if (p >= ops->p_limit) continue;
        ops->init(p);
        const uint64_t b = tc.b % p, binv = ref_powmod(b, p - 2, p), e = tc.dual ? binv : b;
        for (uint32_t j = 0; j <= subseq_Q; j++) base_powers[j] = smod64_scale(ref_powmod(e, j, p));
        const uint64_t L = ref_powmod(e, uint64_t{subseq_Q} * m_low, p), w = ref_powmod(e, subseq_Q, p);
        const uint64_t f = tc.dual ? b : binv;
        // Some sequences left out, as the Legendre filter would.
        for (uint32_t i = 0; i < seq_count; i++) st.seq_eligible[i] = (p / 7 + i) % 4 != 0;
        prime_powers pw;
        uint32_t count = select_subsequences(st, *ops, f, p, scaled(w, p), pw);
        // The single powers made beside the selection, and the giant-step constants of every baby count.
        ASSERT_EQ(pw.L, scaled(L, p)) << "p=" << p;
        ASSERT_EQ(pw.u, scaled(ref_powmod(f, subseq_Q, p), p)) << "p=" << p;
        for (uint32_t baby : {1u, 2u, 7u, 64u, 1000u, 21845u, 32766u})
          ASSERT_EQ(giant_constant(pw, baby), scaled(ref_powmod(w, baby, p), p)) << "p=" << p << " baby " << baby;
        // Each target is e^d * L * a for its subsequence's d and its sequence's a = -c*k (or -k/c).
        for (uint32_t j = 0; j < count; j++) {
          const uint32_t x = st.target_subseq[j];
          const seq_spec &s = tc.seqs[SUBSEQ[x].seq];
          const uint64_t a = s.c > 0 ? p - s.k % p : s.k % p;
          const uint64_t want = ref_mulmod(ref_mulmod(ref_powmod(e, subseq_d[x], p), L, p), a, p);
          ASSERT_EQ(st.targets[j], scaled(want, p)) << "p=" << p << " target " << j;
        }
        std::vector<uint32_t> got(st.target_subseq, st.target_subseq + count);
        std::sort(got.begin(), got.end());

        std::vector<uint32_t> want;
        const bool all = tc.skip_cubic || std::gcd(p - 1, uint64_t{720}) == 2;
        const residue_rule r = all ? residue_rule{} : residue_rule_of(tc, p);
        for (uint32_t i = 0; i < seq_count; i++) {
          if (!st.seq_eligible[i]) continue;
          const seq_spec &s = tc.seqs[i];
          int32_t j = all ? 0 : residue_class(r, s, p);
          std::set<uint32_t> holders;
          for (uint32_t n : s.n)
            if (all || (j >= 0 && n % r.o == static_cast<uint32_t>(j))) holders.insert(subseq_of(i, n));
          want.insert(want.end(), holders.begin(), holders.end());
          skipped += SEQ[i].last - SEQ[i].first + 1 - holders.size();
        }
        std::sort(want.begin(), want.end());
        ASSERT_EQ(got, want) << "p=" << p;
        searched += count;
        // L for an m_low far larger than these cases give (n near 10^9): its chain of squares runs past the
        // 15 that every baby count needs.
        const uint32_t m_low_kept = st.m_low;
        for (uint32_t m : {1u << 15, (1u << 24) + 5, UINT32_MAX}) {
          st.m_low = m;
          select_subsequences(st, *ops, f, p, scaled(w, p), pw);
          ASSERT_EQ(pw.L, scaled(ref_powmod(w, m, p), p)) << "p=" << p << " m_low " << m;
        }
        st.m_low = m_low_kept;
      }
      safe_free(st.targets);
      safe_free(st.target_subseq);
      safe_free(st.seq_eligible);
    }
    kernel_free_tables();
  }
  // The rule must both keep and drop subsequences in these cases.
  EXPECT_GT(searched, 1000u);
  EXPECT_GT(skipped, 1000u);
}

TEST(ChooseQ, ForcedQGivesItsOccupancy) {
  const std::vector<table_case> cases = {
      {2, 0, {{3, 1, {2, 4, 10, 16, 28, 100, 722}}}},  // all even: at most Q/2 classes
      {2, 0, {{5, -1, {1, 2, 3, 5, 8, 13, 21, 34, 55}}, {7, 1, {11, 13, 17, 19, 23, 29, 31, 37}}}},
      {3, 1, {{4, 1, {9, 27, 81, 243, 729}}}},
  };
  for (const table_case &tc : cases) {
    for (uint32_t Q : candidates) {
      table_case forced = tc;
      forced.Q = Q;
      captured([&] { setup_tables(forced); });
      SCOPED_TRACE("Q=" + std::to_string(Q));
      EXPECT_EQ(subseq_Q, Q);
      EXPECT_EQ(subseq_count, distinct_residues(tc.seqs, Q));
      if (&tc == &cases[0]) {
        EXPECT_LE(subseq_count, Q / 2);
      }
    }
  }
}

namespace {
struct cost_line {
  uint32_t Q, s;
  double percent, w;
};
std::vector<cost_line> cost_lines(const std::string &out) {
  std::vector<cost_line> lines;
  for (const std::string &line : lines_of(out)) {
    cost_line c;
    if (sscanf(line.c_str(), "Q=%u, s=%u, %%=%lf, w=%lf.", &c.Q, &c.s, &c.percent, &c.w) == 4) lines.push_back(c);
  }
  return lines;
}
}  // namespace

// With -vv every candidate shows its occupancy and cost; the free choice is the cheapest (the first of
// equals), and -Q 720 wins even when it is not.
TEST(ChooseQ, CheapestCandidateUnlessForced) {
  table_case tc = {2, 0, {{3, 1, {}}, {5, -1, {}}}};
  for (uint32_t n = 100; n < 3000; n += 3) tc.seqs[0].n.push_back(n);
  for (uint32_t n = 101; n < 2000; n += 7) tc.seqs[1].n.push_back(n);
  verbose_opt = 2;
  std::string out = captured([&] { setup_tables(tc); });
  verbose_opt = 0;
  std::vector<cost_line> lines = cost_lines(out);
  ASSERT_EQ(lines.size(), 24u) << out;
  for (uint32_t q = 0; q < 24; q++) {
    EXPECT_EQ(lines[q].Q, candidates[q]);
    EXPECT_EQ(lines[q].s, distinct_residues(tc.seqs, candidates[q]));
    EXPECT_NEAR(lines[q].percent, 100.0 * lines[q].s / (candidates[q] * 2.0), 0.006);
  }
  auto best = std::min_element(lines.begin(), lines.end(), [](auto &a, auto &b) { return a.w < b.w; });
  auto chosen = std::find_if(lines.begin(), lines.end(), [](auto &a) { return a.Q == subseq_Q; });
  ASSERT_NE(chosen, lines.end());
  EXPECT_EQ(chosen->w, best->w);
  EXPECT_LE(chosen - lines.begin(), best - lines.begin());  // equal costs: the smaller Q
  ASSERT_NE(subseq_Q, 720u);
  uint32_t free_choice = subseq_Q;

  tc.Q = 720;
  captured([&] { setup_tables(tc); });
  EXPECT_EQ(subseq_Q, 720u);
  EXPECT_EQ(subseq_count, distinct_residues(tc.seqs, 720));
  tc.Q = 0;
  captured([&] { setup_tables(tc); });
  EXPECT_EQ(subseq_Q, free_choice);
}

TEST(Split, EdgeCases) {
  // One exponent: one subsequence with step 1 and residue 0.
  setup_tables({2, 0, {{3, 1, {1001}}}, 8});
  ASSERT_EQ(subseq_count, 1u);
  EXPECT_EQ(SUBSEQ[0].step, 1u);
  EXPECT_EQ(SUBSEQ[0].residue, 0u);

  // n_min not a multiple of Q: bit 0 stands for m = m_low, here the term n = 5.
  // The other sequence's bit 0 stands for n = 7, which it does not have.
  setup_tables({2, 0, {{3, 1, {5, 9, 13}}, {5, 1, {11, 15}}}, 4});
  EXPECT_EQ(m_low, 1u);
  EXPECT_TRUE(bitmap_test(SUBSEQ[SEQ[0].first].bitmap, 0));
  EXPECT_FALSE(bitmap_test(SUBSEQ[SEQ[1].first].bitmap, 0));
  EXPECT_TRUE(bitmap_test(SUBSEQ[SEQ[1].first].bitmap, 1));
  EXPECT_EQ(SUBSEQ[SEQ[1].first].step, 4u);
  EXPECT_EQ(SUBSEQ[SEQ[1].first].residue, 3u);

  // Q = 720: each list of the column e = 720 names at most the subsequence with d = r.
  table_case wide = {2, 0, {{3, 1, {}}}, 720};
  for (uint32_t n = 1; n < 5000; n += 11) wide.seqs[0].n.push_back(n);
  setup_tables(wide);
  for (uint32_t r = 0; r < 720; r++) {
    const int32_t *list = SCL[0][29][r];
    if (list == nullptr) continue;
    EXPECT_EQ(subseq_d[list[0]], r);
    EXPECT_EQ(list[1], -1);
  }

  // -X: no congruence tables.
  setup_tables({2, 0, {{3, 1, {5, 9, 13}}}, 0, 1});
  EXPECT_EQ(SCL, nullptr);
  skip_cubic_opt = 0;
}

namespace {
// The bytes the congruence tables take, from the exponents: 4 per list pointer, 4 per list entry and end mark.
uint64_t congruence_bytes(const table_case &tc, uint32_t Q) {
  uint64_t bytes = 0;
  for (const seq_spec &s : tc.seqs) {
    std::set<uint32_t> res = residues_720(s);
    for (uint32_t e = 1; e <= 720; e++) {
      if (720 % e != 0) continue;
      bytes += 4 * e;
      for (uint32_t r = 0; r < e; r++) {
        std::set<uint32_t> holders;
        for (uint32_t R : res)
          if (R % e == r) holders.insert(R % Q);
        if (!holders.empty()) bytes += 4 * (holders.size() + 1);
      }
    }
  }
  return bytes;
}
}  // namespace

TEST(Split, Messages) {
  table_case big = {2, 0, {{3, 1, {}}, {5, -1, {}}}, 720};
  for (uint32_t n = 1; n < 200000; n += 5) big.seqs[0].n.push_back(n);
  for (uint32_t n = 2; n < 90000; n += 3) big.seqs[1].n.push_back(n);
  uint32_t big_count = distinct_residues(big.seqs, 720);
  struct {
    table_case tc;
    int verbose;
    std::vector<std::string> want;
  } cases[] = {
      {{2, 0, {{3, 1, {10, 12}}}, 2}, 0, {"Split 1 base 2 sequence into 1 base 2^2 subsequence."}},
      {{3, 1, {{4, 1, {10, 11}}, {8, -1, {5, 6, 7}}}, 2},
       1,
       {"Split 2 base 3 sequences into 4 base 3^2 subsequences.", "Using 0Kb for subsequence bitmaps.",
        "Using " + std::to_string(congruence_bytes({3, 1, {{4, 1, {10, 11}}, {8, -1, {5, 6, 7}}}}, 2) / 1024) +
            "Kb for subsequence congruence tables."}},
      {big,
       1,
       {"Split 2 base 2 sequences into " + std::to_string(big_count) + " base 2^720 subsequences.",
        "Using " + std::to_string(uint64_t{big_count} * (199996 / 720 - 0) / 8192) + "Kb for subsequence bitmaps.",
        "Using " + std::to_string(congruence_bytes(big, 720) / 1024) + "Kb for subsequence congruence tables."}},
  };
  for (auto &c : cases) {
    verbose_opt = c.verbose;
    std::string out = captured([&] { setup_tables(c.tc); });
    verbose_opt = 0;
    EXPECT_EQ(lines_of(out), c.want);
  }
}
