// quorvel over explicit ranges, checked against brute force: the factors file must hold, for every term with a
// prime factor in [P0, P1], exactly the smallest such prime, on every code path alike (scalar, NEON and the
// fast path's arithmetic levels: the same lines in the same order), across forms, bases, exponent ranges,
// p ranges (on both sides of 2^50, where the fast path changes its arithmetic) and the options that change
// how the kernel searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/sieve_reference.h"
#include "support/cpu_x86.h"

namespace {

struct sieve_case {
  const char *name;
  uint32_t base;
  bool dual;
  int sign;                // +1, -1, or 0 for both, alternating
  uint32_t seqs;           // random sequences
  // Further sequences built to have a factor at a random prime of the range. Their k are as large as p, so
  // these cases take -x: Legendre tables for such k would be gigabits.
  uint32_t planted;
  uint32_t n_lo, n_hi;
  uint32_t terms;          // exponents per sequence; 0: every n of [n_lo, n_hi]
  uint64_t p0, p1;
  std::vector<std::string> args;
  std::vector<uint32_t> fixed_k;  // sequences with these k (sign as above), every exponent
};

constexpr uint64_t two32 = 1ULL << 32;
constexpr uint64_t two40 = 1ULL << 40;
constexpr uint64_t two50 = 1ULL << 50;
constexpr uint64_t two55 = 1ULL << 55;

// Native sizes; the ARM build (under qemu) takes a quarter of the p range and of the terms.
const std::vector<sieve_case> &cases() {
  static const std::vector<sieve_case> table = {
      {"plus_one_base2_one_sequence", 2, false, +1, 1, 0, 100, 1099, 0, 1000, 100000, {}, {}},
      {"minus_one_base2_100_sequences", 2, false, -1, 100, 0, 100, 20000, 10, 1000, 50000, {}, {}},
      {"dual_plus", 2, true, +1, 20, 0, 100, 5000, 30, 1000, 50000, {}, {}},
      {"dual_minus", 2, true, -1, 20, 0, 100, 5000, 30, 1000, 50000, {}, {}},
      {"base3", 3, false, 0, 10, 0, 50, 3000, 30, 1000, 50000, {}, {}},
      {"base5", 5, false, 0, 10, 0, 40, 3000, 30, 1000, 50000, {}, {}},
      {"base10", 10, false, 0, 10, 0, 20, 3000, 30, 1000, 50000, {}, {}},
      {"base10_dual", 10, true, 0, 10, 0, 20, 3000, 30, 1000, 50000, {}, {}},
      // p at or below the base, and p = 1009 dividing it.
      {"base_above_p", 2018, false, 0, 10, 0, 10, 2000, 30, 721, 30000, {}, {}},
      {"base_above_p_dual", 2018, true, 0, 10, 0, 10, 2000, 30, 721, 30000, {}, {}},
      // (Its Legendre tables would be 2*65537*sqf(k) bits per sequence: -x.)
      {"large_odd_base", 65537, false, 0, 10, 0, 10, 2000, 30, 1000, 80000, {"-x"}, {}},
      {"base_1000", 1000, false, 0, 10, 0, 10, 2000, 30, 1001, 80000, {}, {}},
      // All exponents in one m: r = 1.
      {"r_one", 2, false, 0, 5, 0, 7200, 7919, 40, 1000, 50000, {"-Q", "720"}, {}},
      // r far below the step sizes the sequences alone would give.
      {"r_short", 2, false, 0, 5, 0, 1000, 1060, 0, 1000, 50000, {}, {}},
      {"long_exponents", 2, false, 0, 3, 0, 1000, 1000000, 8, 1000, 200000, {}, {}},
      {"long_exponents_q2", 2, false, 0, 3, 0, 1000, 1000000, 8, 1000, 100000, {"-Q", "2"}, {}},
      {"n_min_not_multiple_of_q", 2, false, 0, 10, 0, 1001, 30000, 20, 1000, 50000, {"-Q", "720"}, {}},
      {"forced_q4", 2, false, 0, 10, 0, 100, 5000, 30, 1000, 50000, {"-Q", "4"}, {}},
      {"skip_cubic", 2, false, 0, 20, 0, 100, 5000, 30, 1000, 50000, {"-X"}, {}},
      {"no_lookup", 2, false, 0, 20, 0, 100, 5000, 30, 1000, 50000, {"-x"}, {}},
      {"no_lookup_dual_base3", 3, true, 0, 10, 0, 100, 5000, 30, 1000, 50000, {"-x", "-X"}, {}},
      {"scale_giant_low", 2, false, 0, 10, 0, 100, 20000, 30, 1000, 50000, {"--scale-giant", "0.1"}, {}},
      {"scale_giant_high", 2, false, 0, 10, 0, 100, 20000, 30, 1000, 50000, {"--scale-giant", "10"}, {}},
      {"min_giant_above_r", 2, false, 0, 10, 0, 100, 5000, 30, 1000, 50000, {"--min-giant", "1000000"}, {}},
      {"min_giant_mid", 2, false, 0, 10, 0, 100, 20000, 30, 1000, 50000, {"--min-giant", "50"}, {}},
      {"small_hashtable", 2, false, 0, 10, 0, 100, 200000, 30, 1000, 50000, {"-H", "1", "-Q", "2"}, {}},
      {"largest_hashtable", 2, false, 0, 10, 0, 100, 20000, 30, 1000, 50000, {"-H", "64"}, {}},
      // 2 has order 19 mod 524287 and 31 mod 2^31-1: the baby steps repeat (k = 2^j gives hits there).
      {"period_524287", 2, false, -1, 2, 0, 100, 6000, 0, 524000, 534000, {"-Q", "2"}, {1024, 4096, 3}},
      {"period_2p31", 2, false, -1, 0, 0, 100, 3000, 0, 2147483000, 2147493000, {"-Q", "2"}, {1 << 20, 5}},
      {"across_2p32", 2, false, 0, 3, 12, 100, 5000, 20, two32 - 100000, two32 + 100000, {"-x"}, {}},
      {"across_2p32_dual", 2, true, 0, 3, 12, 100, 5000, 20, two32 - 100000, two32 + 100000, {"-x"}, {}},
      {"across_2p40", 2, false, 0, 2, 8, 100, 5000, 20, two40 - 30000, two40 + 30000, {"-x"}, {}},
      {"across_2p40_base7", 7, false, 0, 2, 8, 100, 5000, 20, two40 - 30000, two40 + 30000, {"-x"}, {}},
      {"across_2p50", 2, false, 0, 2, 4, 100, 5000, 20, two50 - 20000, two50 + 20000, {"-x"}, {}},
      // Near the top of the arithmetic's range; k found by walking the exponent (see make_file).
      {"near_2p55", 2, false, 0, 2, 8, 100, 5000, 20, two55 - 30000, two55 + 30000, {"-x"}, {}},
      {"near_2p55_dual", 2, true, 0, 2, 8, 100, 5000, 20, two55 - 30000, two55 + 30000, {"-x"}, {}},
  };
  return table;
}

uint32_t pick_k(ref::lcg &rng, const sieve_case &c, uint32_t k_hi) {
  for (;;) {
    uint32_t k = rng.between(c.dual ? 2 : 1, k_hi);
    if (c.dual && (k % 2) == (c.base % 2)) continue;
    if (!c.dual && c.base % 2 == 1 && k % 2 == 1) continue;
    return k;
  }
}

ref::sieve_file make_file(const sieve_case &c, uint32_t seed) {
  ref::lcg rng(seed);
  ref::sieve_file f{c.base, c.dual, {}};
  const uint32_t terms = c.terms == 0 ? 0 : std::max<uint32_t>(1, ref::on_arm ? c.terms / 4 : c.terms);
  const uint32_t k_hi = static_cast<uint32_t>(std::min<uint64_t>(c.p0 < 2000 ? c.p0 - 1 : 1999, UINT32_MAX));
  uint32_t index = 0;
  auto sign_of = [&](uint32_t i) { return c.sign != 0 ? c.sign : (i % 2 ? -1 : +1); };
  auto exponents = [&]() {
    std::vector<uint32_t> n;
    if (terms == 0) {
      for (uint32_t x = c.n_lo; x <= c.n_hi; x++) n.push_back(x);
    } else {
      std::set<uint32_t> s;
      while (s.size() < terms) s.insert(rng.between(c.n_lo, c.n_hi));
      n.assign(s.begin(), s.end());
    }
    return n;
  };
  for (uint32_t k : c.fixed_k) f.seqs.push_back({k, sign_of(index++), exponents()});
  for (uint32_t i = 0; i < c.seqs; i++) f.seqs.push_back({pick_k(rng, c, k_hi), sign_of(index++), exponents()});
  // Planted: for a random prime p of the range and exponent n0, the k that makes p divide the term.
  const uint64_t p1 = ref::on_arm ? c.p0 + (c.p1 - c.p0) / 4 : c.p1;
  std::vector<uint64_t> primes = c.planted ? ref::primes_between(c.p0, p1) : std::vector<uint64_t>{};
  for (uint32_t i = 0; i < c.planted; i++) {
    int32_t sign = sign_of(index++);
    if (c.p0 > two50 / 2) {
      // At most one k in 2^18 falls below 2^31 here (one in 2^24 near 2^55): walk the exponent up from n_hi instead, one halving (standard:
      // b^-n, so base 2 only) or doubling (dual: b^n) per step, until -c/b^n (standard) or -c*b^n (dual)
      // is small enough, for at most 2^20 steps per prime so that the exponents stay short. The term gets
      // that one exponent.
      for (;;) {
        uint64_t p = primes[rng.next() % primes.size()];
        uint32_t n = c.n_hi;
        uint64_t x = c.dual ? ref_powmod(c.base, n, p) : ref_powmod(ref_powmod(c.base, n, p), p - 2, p);
        uint64_t v = 0;
        for (uint32_t step = 0; step < (1u << 20); step++, n++) {
          v = sign > 0 ? p - x : x;
          if (v >= 2 && v < c.p0 && v <= 0x7FFFFFFE && (!c.dual || v % 2 == 1)) break;
          x = c.dual ? (x >= p - x ? x - (p - x) : x + x) : (x % 2 == 0 ? x / 2 : x / 2 + (p + 1) / 2);
        }
        if (v >= 2 && v < c.p0 && v <= 0x7FFFFFFE && (!c.dual || v % 2 == 1)) {
          f.seqs.push_back({static_cast<uint32_t>(v), sign, {n}});
          break;
        }
      }
      continue;
    }
    for (;;) {
      uint64_t p = primes[rng.next() % primes.size()];
      std::vector<uint32_t> n = exponents();
      uint32_t n0 = n[rng.next() % n.size()];
      uint64_t bn = ref_powmod(c.base, n0, p);
      uint64_t v;
      if (c.dual) {
        v = sign > 0 ? (p - bn) % p : bn;  // b^n0 + c*k = 0
      } else {
        uint64_t binv = ref_powmod(bn, p - 2, p);
        v = sign > 0 ? (p - binv) % p : binv;  // k*b^n0 + c = 0
      }
      if (v < 2 || v >= c.p0 || v > 0x7FFFFFFE) continue;  // -x takes square-free parts below 2^31
      ref::sequence s{static_cast<uint32_t>(v), sign, n};
      if (c.dual && (s.k % 2) == (c.base % 2)) continue;
      if (!c.dual && c.base % 2 == 1 && s.k % 2 == 1) continue;
      f.seqs.push_back(s);
      break;
    }
  }
  return f;
}

struct run_output {
  program_result result;
  std::string factors, duplicates;
};

// The code paths: scalar, NEON (its portable twin off ARM) and the fast path at each arithmetic level that
// QUORVEL_ARITH names (AVX2 only where the processor has it).
struct code_path {
  const char *name;
  std::vector<std::string> args, env;
};

const std::vector<code_path> &code_paths() {
  static const std::vector<code_path> paths = [] {
    std::vector<code_path> v = {{"scalar", {"--no-neon"}, {}},
                                {"neon", {"--neon"}, {}},
                                {"fast-int128", {}, {"QUORVEL_ARITH=int128"}},
                                {"fast-fma", {}, {"QUORVEL_ARITH=fma"}}};
    if (detect_avx2_fma()) v.push_back({"fast-avx2", {}, {"QUORVEL_ARITH=avx2"}});
    return v;
  }();
  return paths;
}

run_output run_sieve(const ref::sieve_file &f, uint64_t p0, uint64_t p1, const std::vector<std::string> &extra,
                     const code_path &path) {
  temp_dir dir;
  dir.write("in.txt", f.abcd());
  std::vector<std::string> args = {"-q", "-i", "in.txt", "-p", std::to_string(p0), "-P", std::to_string(p1)};
  args.insert(args.end(), path.args.begin(), path.args.end());
  args.insert(args.end(), extra.begin(), extra.end());
  run_output out;
  out.result = run_program(QV_QUORVEL_BIN, args, dir.path(), path.env);
  out.factors = dir.read("factors.txt");
  out.duplicates = dir.read("dup.txt");
  EXPECT_FALSE(dir.exists("checkpoint.txt")) << "the checkpoint outlives a complete range";
  return out;
}

void PrintTo(const sieve_case &c, std::ostream *os) { *os << c.name; }

class sieve_factors : public testing::TestWithParam<sieve_case> {};

TEST_P(sieve_factors, smallest_factor_of_every_term_on_every_path) {
  const sieve_case &c = GetParam();
  const uint64_t p1 = ref::on_arm ? c.p0 + (c.p1 - c.p0) / 4 : c.p1;
  const ref::sieve_file f = make_file(c, static_cast<uint32_t>(std::hash<std::string>()(c.name)));
  const ref::expectation want = ref::brute_force(f, c.p0, p1, false);
  ASSERT_FALSE(want.first.empty()) << "a case without factors proves little";

  run_output scalar = run_sieve(f, c.p0, p1, c.args, code_paths()[0]);
  ASSERT_EQ(scalar.result.exit_status, 0) << scalar.result.output;
  std::vector<std::string> lines = lines_of(scalar.factors);
  std::multiset<std::string> got(lines.begin(), lines.end());
  EXPECT_EQ(got, want.first) << "terms: " << f.terms();
  // Primes come in increasing order.
  uint64_t last = 0;
  for (const std::string &line : lines) {
    uint64_t p = std::stoull(line);
    EXPECT_LE(last, p);
    last = p;
  }

  // Every other path: the same file, byte for byte.
  for (size_t i = 1; i < code_paths().size(); i++) {
    SCOPED_TRACE(code_paths()[i].name);
    run_output other = run_sieve(f, c.p0, p1, c.args, code_paths()[i]);
    ASSERT_EQ(other.result.exit_status, 0) << other.result.output;
    EXPECT_EQ(other.factors, scalar.factors);
  }
}

INSTANTIATE_TEST_SUITE_P(cases, sieve_factors, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<sieve_case> &info) { return std::string(info.param.name); });

// With -D every later prime of the range that divides a term of the file goes to the duplicates file, and
// everything there is a true factor of the range.
TEST(sieve_duplicates, later_factors_go_to_the_duplicates_file) {
  sieve_case c = {"dups", 2, false, 0, 20, 0, 100, 3000, 20, 1000, ref::on_arm ? 8000u : 30000u, {}, {}};
  for (const code_path &path : code_paths()) {
    SCOPED_TRACE(path.name);
    const ref::sieve_file f = make_file(c, 7);
    const ref::expectation want = ref::brute_force(f, c.p0, c.p1, true);
    ASSERT_FALSE(want.later.empty());
    run_output out = run_sieve(f, c.p0, c.p1, {"-D", "dup.txt"}, path);
    ASSERT_EQ(out.result.exit_status, 0) << out.result.output;
    std::vector<std::string> lines = lines_of(out.factors);
    EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()), want.first);
    std::vector<std::string> dups = lines_of(out.duplicates);
    std::set<std::string> dup_set(dups.begin(), dups.end());
    for (const std::string &line : want.later) EXPECT_TRUE(dup_set.count(line)) << "missing duplicate " << line;
    // Duplicates may also name exponents outside the file (the kernel searches whole subsequences).
    for (const std::string &line : dup_set) EXPECT_TRUE(ref::true_factor(line, false, c.p0, c.p1)) << line;
  }
}

}  // namespace
