// Legendre symbol tables and the per-prime filter: soundness against brute force for random sequences
// in both modes, the small tables and the generalised Fermat case, and the number theory underneath
// (square-free parts, square depth, Jacobi symbols, the division-free table index).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>

#include "common/capture.h"
#include "quorvel/legendre.h"
#include "support/bitmap.h"
#include "table_cases.h"

namespace {

// Euler's criterion: a is a non-zero quadratic residue mod the odd prime p.
bool is_qr(int64_t a, uint64_t p) {
  uint64_t x = static_cast<uint64_t>((a % static_cast<int64_t>(p) + static_cast<int64_t>(p)) % static_cast<int64_t>(p));
  return x != 0 && pow_small(x, (p - 1) / 2, p) == 1;
}

std::vector<std::pair<uint32_t, uint32_t>> factorise(uint32_t x) {
  std::vector<std::pair<uint32_t, uint32_t>> f;
  for (uint32_t q = 2; uint64_t{q} * q <= x; q++) {
    uint32_t t = 0;
    while (x % q == 0) x /= q, t++;
    if (t > 0) f.push_back({q, t});
  }
  if (x > 1) f.push_back({x, 1});
  return f;
}

uint32_t square_free_reference(uint32_t x) {
  uint32_t s = 1;
  for (auto [q, t] : factorise(x))
    if (t % 2 == 1) s *= q;
  return s;
}

uint32_t square_depth_reference(uint32_t x) {
  uint32_t depth = 0;
  for (; depth < 5; depth++) {
    uint32_t r = 0;
    while (uint64_t{r + 1} * (r + 1) <= x) r++;
    if (r * r != x) break;
    x = r;
  }
  return depth;
}

// The eligibility the rules give sequence i for the odd prime p, from Euler's criterion: all exponents even,
// -c*k must be a residue; all odd, -c*k*b; mixed, either. In lookup mode a sequence whose terms are all
// X^(2^m)+1 (k a square, c = +1; m from the square depths of k and b and the twos every exponent has)
// keeps only p = 1 mod 2^(m+1).
bool rule_eligible(const table_case &tc, uint32_t i, uint64_t p, bool lookup) {
  const seq_spec &s = tc.seqs[i];
  bool even = false, odd = false;
  for (uint32_t n : s.n) (n % 2 ? odd : even) = true;
  if (lookup && s.c == 1 && square_free_reference(s.k) == 1) {
    // The fewest trailing zeros an exponent can have, from each class n mod Q: the gcd of its differences
    // (1 for a single exponent) and its smallest exponent modulo that, each capped at 5, zero counting 5.
    auto twos = [](uint32_t x) {
      uint32_t t = 0;
      while (t < 5 && x % 2 == 0) x /= 2, t++;
      return t;
    };
    uint32_t t = 5;
    std::map<uint32_t, std::vector<uint32_t>> classes;
    for (uint32_t n : s.n) classes[n % subseq_Q].push_back(n);
    for (const auto &[d, ns] : classes) {
      uint32_t g = 0;
      for (uint32_t n : ns) g = std::gcd(g, n - ns.front());
      if (g == 0) g = 1;
      t = std::min({t, twos(g), twos(ns.front() % g)});
    }
    uint32_t m = std::min(square_depth_reference(s.k), t + square_depth_reference(tc.b));
    if (m > 0) return p % (uint64_t{2} << m) == 1;
  }
  int64_t v = -static_cast<int64_t>(s.c) * s.k;
  bool plain = is_qr(v, p), times_b = is_qr(v * tc.b, p);
  return even && odd ? plain || times_b : even ? plain : times_b;
}

void build(int no_lookup) {
  no_lookup_opt = no_lookup;
  captured([] { build_legendre_tables(nullptr); });
}

}  // namespace

TEST(SquareFreePart, MatchesFactorisation) {
  for (uint32_t x = 1; x <= 30000; x++) ASSERT_EQ(square_free_part(x), square_free_reference(x)) << x;
  std::mt19937 rng(5);
  std::vector<uint32_t> big = {0xFFFFFFFFu, 4294967291u, 65521u * 65521u, 2u * 46337u * 46337u, 3u * 37813u * 37813u,
                               0x80000000u, 0x7FFFFFFFu, 25u * 49u * 121u * 169u * 17u};
  for (int i = 0; i < 300; i++) big.push_back(rng());
  for (uint32_t x : big) EXPECT_EQ(square_free_part(x), square_free_reference(x)) << x;
}

TEST(SquareDepth, CountsNestedSquares) {
  const std::pair<uint32_t, uint32_t> cases[] = {{2, 0},        {3, 0},      {4, 1},         {8, 0},     {9, 1},
                                                 {16, 2},       {81, 2},     {256, 3},       {6561, 3},  {65536, 4},
                                                 {43046721, 4}, {1, 5},      {36, 1},        {1296, 2},  {4294836225u, 1}};
  for (auto [x, depth] : cases) EXPECT_EQ(square_depth(x), depth) << x;
}

TEST(Jacobi, ProductOfLegendreSymbols) {
  auto reference = [](int64_t a, std::vector<uint64_t> primes) {
    int r = 1;
    for (uint64_t q : primes) {
      int64_t m = ((a % static_cast<int64_t>(q)) + static_cast<int64_t>(q)) % static_cast<int64_t>(q);
      if (m == 0) return 0;
      r *= is_qr(m, q) ? 1 : -1;
    }
    return r;
  };
  for (uint32_t n = 1; n < 1500; n += 2) {
    std::vector<uint64_t> primes;
    for (auto [q, t] : factorise(n))
      for (uint32_t i = 0; i < t; i++) primes.push_back(q);
    for (int64_t a = -60; a <= 60; a++) ASSERT_EQ(jacobi_symbol(a, n), reference(a, primes)) << a << "/" << n;
  }
  // Denominators above 2^32 (tables can reach 2^33 classes).
  const uint64_t p = 131071, q = 262139;
  for (int64_t a : {-0x7FFFFFFFll, -3ll, -1ll, 1ll, 2ll, 5ll, 131071ll, 1000003ll, 0x7FFFFFFFll})
    EXPECT_EQ(jacobi_symbol(a, p * q), reference(a, {p, q})) << a;
}

// The word-at-a-time table fill against one direct Jacobi symbol per bit: signs, powers of two, square factors
// (s and sqf(b) can share primes), several odd primes, primes large enough that the character wraps inside
// the table, the pairs of the mixed-parity tables, and widths around word ends. Every data word is written,
// the bits past w are clear and the stop word is not touched.
TEST(JacobiTable, MatchesDirectSymbol) {
  auto check = [](int64_t d, int64_t d_or, uint32_t w) {
    std::vector<uint32_t> table(bitmap_words(w), 0x5A5A5A5Au);
    table.back() = 0xFFFFFFFFu;
    fill_jacobi_table(table.data(), w, d, d_or);
    for (uint32_t j = 0; j < w; j++) {
      bool set = jacobi_symbol(d, 2 * j + 1) == 1 || (d_or != 0 && jacobi_symbol(d_or, 2 * j + 1) == 1);
      ASSERT_EQ(bitmap_test(table.data(), j), set) << d << " " << d_or << " w=" << w << " j=" << j;
    }
    for (uint32_t j = w; j % 32 != 0; j++) ASSERT_FALSE(bitmap_test(table.data(), j)) << d << " w=" << w << " " << j;
    ASSERT_EQ(table.back(), 0xFFFFFFFFu) << d << " w=" << w;
  };
  struct {
    int64_t d, d_or;
    std::vector<uint32_t> widths;
  } cases[] = {
      {1, 0, {1, 2, 31, 32, 33}},
      {-1, 0, {1, 4, 64, 65}},
      {2, 0, {8, 95}},
      {-2, 0, {8, 97}},
      {-4, 0, {40}},
      {8, 0, {40}},
      {-12, 0, {100}},
      {-3, 0, {3, 1000}},
      {5, 0, {5, 10, 333}},
      {-7, 0, {14, 500}},
      {9, 0, {63, 200}},
      {-36, 0, {500}},
      {-75, 0, {700}},
      {105, 0, {420, 2049}},
      {-30, 0, {60, 1024}},
      {223092870, 0, {4000}},       // 2*3*5*...*23
      {-111546435, 0, {70000}},     // 3*5*...*23
      {1048573, 0, {1048573}},      // a prime near 2^20: the character wraps after 2^19 bits
      {-2 * 3 * 1048573, 0, {700000}},
      {16777213, 0, {5000}},        // a prime near 2^24
      {-2146654199, 0, {3000}},     // 46327*46337, near 2^31
      {-3, -6, {12, 777}},
      {10, 30, {60, 3000}},
      {-5, -10, {20, 129}},
      {6, 36, {24, 300}},
      {7, 14, {28, 1000}},
      {-1, -2, {8, 33}},
      {2, 4, {16, 40}},
      {-65537, -131074, {262148}},
      {-1048573, -3 * 1048573, {600000}},
  };
  for (auto &c : cases)
    for (uint32_t w : c.widths) check(c.d, c.d_or, w);
  // Random numerators, alone and with a multiple (the mixed-parity pair D, D*e). Below 2^22, as the set-up
  // of a prime's character takes time in proportion to the prime (in a sieve the table is at least as wide).
  std::mt19937_64 rng(97);
  for (int i = 0; i < 200; i++) {
    int64_t e = i % 2 ? static_cast<int64_t>(rng() % 64 + 1) : 1;
    int64_t d = static_cast<int64_t>(rng() % (0x400000 / e)) + 1;
    if (rng() % 2) d = -d;
    check(d, i % 2 ? d * e : 0, static_cast<uint32_t>(rng() % 3000) + 1);
  }
}

TEST(LegendreIndex, EqualsRemainder) {
  std::mt19937_64 rng(11);
  std::vector<uint32_t> widths = {1, 2, 3, 5, 31, 32, 33, 65536, 65537, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFCu, 0xFFFFFFFFu};
  for (int i = 0; i < 40; i++) widths.push_back(static_cast<uint32_t>(rng()) | 1);
  for (uint32_t w : widths) {
    uint64_t recip = UINT64_MAX / w;
    std::vector<uint64_t> xs = {0, 1, w - 1ull, w, w + 1ull, (1ull << 55) - 1, (1ull << 55) / w * w, (1ull << 55) / w * w - 1};
    for (int i = 0; i < 200; i++) xs.push_back(rng() >> 9);
    for (uint64_t x : xs) ASSERT_EQ(legendre_index(x, w, recip), x % w) << x << " mod " << w;
  }
}

// Every prime that divides a term must keep its sequence eligible, in both modes, and each mode keeps exactly
// the sequences its rules keep; outside the generalised Fermat case (square k, c = +1) the two modes give the
// same answer, as they decide the same symbols.
TEST(LegendreFilter, SoundAgainstBruteForce) {
  std::mt19937 rng(31337);
  std::vector<uint32_t> primes = primes_between(721, 20000);
  uint64_t factors = 0, rejected = 0;
  for (int round = 0; round < 50; round++) {
    table_case tc = random_case(rng);
    SCOPED_TRACE(describe(tc));
    captured([&] { setup_tables(tc); });
    uint32_t count = static_cast<uint32_t>(tc.seqs.size());
    std::vector<std::vector<uint8_t>> lookup(primes.size(), std::vector<uint8_t>(count));
    build(0);
    for (size_t q = 0; q < primes.size(); q++) {
      uint32_t eligible = legendre_filter(primes[q], lookup[q].data());
      uint32_t sum = 0;
      for (uint8_t e : lookup[q]) sum += e;
      ASSERT_EQ(eligible, sum);
    }
    build(1);
    uint32_t n_top = 0;
    for (const seq_spec &s : tc.seqs) n_top = std::max(n_top, s.n.back());
    std::vector<uint64_t> bn(n_top + 1);
    std::vector<uint8_t> direct(count);
    for (size_t q = 0; q < primes.size(); q++) {
      uint32_t p = primes[q];
      uint32_t eligible = legendre_filter(p, direct.data());
      uint32_t sum = 0;
      for (uint8_t e : direct) sum += e;
      ASSERT_EQ(eligible, sum);
      bn[0] = 1;
      for (uint32_t n = 1; n <= n_top; n++) bn[n] = bn[n - 1] * tc.b % p;
      for (uint32_t i = 0; i < count; i++) {
        const seq_spec &s = tc.seqs[i];
        bool gfn_possible = s.c == 1 && square_free_reference(s.k) == 1;
        if (!gfn_possible) {
          EXPECT_EQ(lookup[q][i], direct[i]) << "p=" << p << " sequence " << i;
        }
        // Exactly the rules' answer: a filter that keeps too much searches in vain, one that keeps too
        // little loses factors.
        EXPECT_EQ(lookup[q][i], rule_eligible(tc, i, p, true)) << "lookup mode, p=" << p << " sequence " << i;
        EXPECT_EQ(direct[i], rule_eligible(tc, i, p, false)) << "no-lookup mode, p=" << p << " sequence " << i;
        rejected += !lookup[q][i];
        for (uint32_t n : s.n)
          if (term_divisible(bn[n], s.k, s.c, tc.dual, p)) {
            factors++;
            EXPECT_TRUE(lookup[q][i]) << "lookup mode drops p=" << p << " dividing n=" << n << " of sequence " << i;
            EXPECT_TRUE(direct[i]) << "no-lookup mode drops p=" << p << " dividing n=" << n << " of sequence " << i;
          }
      }
    }
  }
  no_lookup_opt = 0;
  EXPECT_GT(factors, 1000u);
  EXPECT_GT(rejected, 1000u);  // the filter must actually filter
}

// The small tables: their size, their bits seen through the primes (each expected answer from Euler's
// criterion or the congruence of generalised Fermat factors), and the all-ones word after the bits.
TEST(LegendreTable, SmallTables) {
  struct {
    const char *what;
    table_case tc;
    uint32_t w;
    std::function<bool(uint64_t)> eligible;
  } cases[] = {
      {"k=3, c=+1, n even: D=-3 is 1 mod 4, 3 bits", {2, 0, {{3, 1, {2, 4, 6}}}}, 3,
       [](uint64_t p) { return is_qr(-3, p); }},
      {"k=1, c=-1, n even: D=1, every prime", {2, 0, {{1, -1, {2, 4, 6}}}}, 1, [](uint64_t) { return true; }},
      {"k=4, c=+1, b=2, t=1: GFN, p = 1 mod 4", {2, 0, {{4, 1, {2, 6, 10}}}, 4}, 2,
       [](uint64_t p) { return p % 4 == 1; }},
      {"k=16 with a single exponent: t=0, ordinary table", {2, 0, {{16, 1, {8}}}, 8}, 2,
       [](uint64_t p) { return is_qr(-1, p); }},
      {"k=16, n = 8 mod 16: GFN of degree 4", {2, 0, {{16, 1, {8, 24}}}, 8}, 4, [](uint64_t p) { return p % 8 == 1; }},
      {"square base 4, k=4, odd n: GFN of degree 2", {4, 0, {{4, 1, {1, 3, 5}}}, 2}, 2,
       [](uint64_t p) { return p % 4 == 1; }},
      {"dual 3^n+4, n even: GFN of degree 2", {3, 1, {{4, 1, {2, 4, 8}}}, 2}, 2, [](uint64_t p) { return p % 4 == 1; }},
      {"k=5, c=+1, b=2, n odd: D=-10, 20 bits", {2, 0, {{5, 1, {1, 3, 5, 7}}}, 2}, 20,
       [](uint64_t p) { return is_qr(-10, p); }},
      {"k=10, c=-1, b=3, mixed: 60 bits", {3, 0, {{10, -1, {1, 2, 3}}}, 2}, 60,
       [](uint64_t p) { return is_qr(10, p) || is_qr(30, p); }},
      {"k=65537, c=-1, n even: D = 1 mod 4, 65537 bits", {2, 0, {{65537, -1, {2, 4}}}, 2}, 65537,
       [](uint64_t p) { return is_qr(65537, p); }},
      {"dual 2^n-9, c=-1, n even: D=9, every prime", {2, 1, {{9, -1, {2, 4}}}, 2}, 1, [](uint64_t) { return true; }},
  };
  std::vector<uint32_t> primes = primes_between(721, 60000);
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    captured([&] { setup_tables(c.tc); });
    build(0);
    ASSERT_EQ(SEQ[0].legendre_bits, c.w);
    EXPECT_EQ(SEQ[0].legendre_map[(c.w + 31) / 32], 0xFFFFFFFFu);
    uint8_t eligible;
    for (uint32_t p : primes) ASSERT_EQ(legendre_filter(p, &eligible) == 1, c.eligible(p)) << p;
    // Large p: the index is the bit ((p-1)/2) mod w of the table.
    std::mt19937_64 rng(c.w);
    for (int i = 0; i < 100; i++) {
      uint64_t p = (rng() >> 8) | 1;
      uint64_t j = (p - 1) / 2 % c.w;
      legendre_filter(p, &eligible);
      ASSERT_EQ(eligible, (SEQ[0].legendre_map[j / 32] >> (j % 32)) & 1) << p;
    }
  }
}

TEST(LegendreTable, Messages) {
  table_case tc = {2, 0, {{3, 1, {2, 4, 6}}, {65537, -1, {2, 4}}, {4, 1, {2, 6, 10}}}, 4};
  captured([&] { setup_tables(tc); });
  no_lookup_opt = 0;
  verbose_opt = 1;
  std::string out = captured([] { build_legendre_tables(nullptr); });
  verbose_opt = 0;
  EXPECT_NE(out.find("Building Legendre symbol lookup table for 3*2^n+1 ...\r"), std::string::npos) << out;
  EXPECT_NE(out.find("Building Legendre symbol lookup table for 65537*2^n-1 ...\r"), std::string::npos) << out;
  EXPECT_NE(out.find("GFN sequence: 4*2^n+1 = A^2+B^2 "), std::string::npos) << out;
  // 3 + 65537 + 2 bits.
  EXPECT_NE(out.find("Using 8Kb for Legendre symbol lookup tables.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("GFN sequence: 3"), std::string::npos);

  // Without -v: only the transient building lines.
  out = captured([] { build_legendre_tables(nullptr); });
  EXPECT_EQ(out.find("GFN"), std::string::npos);
  EXPECT_EQ(out.find("Using"), std::string::npos);
}

TEST(LegendreTable, SquareFreePartTooLarge) {
  struct {
    int no_lookup;
    table_case tc;
    const char *message;
  } cases[] = {
      {1, {2, 0, {{3, 1, {2}}, {0x7FFFFFFF, 1, {3}}}}, "ERROR: 2147483647\\*2\\^n\\+1: Square-free part 2147483647 of k too large\\."},
      {0, {2, 0, {{0x7FFFFFFF, 1, {3}}}}, "ERROR: 2147483647\\*2\\^n\\+1: Square-free part of k or c is too large in k\\*b\\^n\\+c\\."},
      // e = sqf(10) = 10: s = 214748365 reaches 0x7FFFFFFF/10.
      {0, {10, 1, {{214748365, 1, {3}}}}, "ERROR: 10\\^n\\+214748365: Square-free part of k or c is too large"},
  };
  for (auto &c : cases)
    EXPECT_FATAL(
        {
          setup_tables(c.tc);
          no_lookup_opt = c.no_lookup;
          build_legendre_tables(nullptr);
        },
        c.message);
  // Just below the bound in no-lookup mode: accepted, the value is -c*s.
  captured([] { setup_tables({2, 0, {{0x7FFFFFFD, -1, {3}}}}); });
  no_lookup_opt = 1;
  build_legendre_tables(nullptr);
  no_lookup_opt = 0;
  EXPECT_EQ(SEQ[0].legendre_value, 0x7FFFFFFD);
  EXPECT_EQ(SEQ[0].parity, 1u);
}
