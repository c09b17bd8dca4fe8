// merrowin over explicit ranges, checked against brute force: the factors file must hold, for every term with
// a prime factor in [P0, P1], exactly the smallest such prime (a term equal to p stays), no other line, and
// "no factors" when there is none, on every code path alike (scalar, the vector path, the fast path with
// each arithmetic that MERROWIN_ARITH names), byte for byte: every header form, bases 2, 3, 5 and above 2^16,
// Cullen, Woodall and both, lists of 4 to 9, of 15 and of many terms, gaps that need dummy terms, -d, -k in both
// line forms, ranges across 2^32, 2^40 and 2^50 (with a factor on either side) and near 2^55.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/cw_reference.h"
#include "support/cpu_x86.h"

namespace {

using cw::header;

struct planted_term {
  int list;
  uint32_t n;
};

struct cw_case {
  const char *name;
  uint32_t base;
  int lists;          // 0: Woodall terms only, 1: Cullen terms only, 2: both
  header form;
  uint32_t count;     // random exponents per list from [n_lo, n_hi]
  uint32_t n_lo, n_hi;
  uint64_t p0, p1;
  std::vector<std::string> args;
  uint32_t far = 0;                    // one more exponent per list, far above the others
  uint32_t known = 0;                  // known factors (-k) taken from the primes below p0
  std::vector<planted_term> planted = {};  // terms added to the lists
};

constexpr uint64_t two32 = 1ULL << 32;
constexpr uint64_t two40 = 1ULL << 40;
constexpr uint64_t two50 = 1ULL << 50;
constexpr uint64_t two55 = 1ULL << 55;

// Terms with a factor near 2^40, 2^50 and 2^55, found by solving b^n = -c/n (mod p) for b with b below 2^32:
// 1099511627803 | 359*2350271578^359+1, 1125899906837521 | 1471*1483823010^1471-1 (2^50 - 5103),
// 1125899906844577 | 757*1034422633^757+1 (2^50 + 1953) and 36028797019701659 | 339*195412686^339-1. The
// fast path changes its arithmetic at 2^50.
const std::vector<cw_case> &cases() {
  static const std::vector<cw_case> table = {
      {"general_both_base2", 2, 2, header::general, 60, 2, 400, 401, 100000, {}},
      {"fixed_cullen_base2", 2, 1, header::fixed_sign, 50, 2, 300, 301, 100000, {}},
      {"fixed_woodall_base2", 2, 0, header::fixed_sign, 51, 2, 300, 301, 100000, {}},
      {"line_sign_both_base3", 3, 2, header::line_sign, 41, 2, 300, 301, 100000, {}},
      {"multisieve_both_base5", 5, 2, header::multisieve, 40, 2, 300, 301, 100000, {"-m"}},
      {"general_woodall_base5", 5, 0, header::general, 33, 10, 500, 501, 80000, {}},
      {"general_cullen_base3", 3, 1, header::general, 30, 10, 500, 501, 80000, {}},
      {"four_terms", 2, 2, header::general, 4, 2, 60, 61, 200000, {}},
      {"five_terms", 2, 2, header::general, 5, 2, 60, 61, 200000, {}},
      {"six_terms", 3, 2, header::general, 6, 2, 60, 61, 200000, {}},
      {"seven_terms", 2, 1, header::fixed_sign, 7, 2, 60, 61, 200000, {}},
      {"eight_terms", 5, 0, header::fixed_sign, 8, 2, 60, 61, 200000, {}},
      {"nine_terms", 2, 2, header::line_sign, 9, 2, 60, 61, 200000, {}},
      {"fifteen_terms", 3, 2, header::general, 15, 2, 60, 61, 200000, {}},  // one record of eight, seven singles
      {"many_terms", 2, 2, header::general, 1500, 2, 5000, 5001, 60000, {}},
      {"every_exponent", 3, 2, header::general, 299, 2, 300, 301, 60000, {}},
      {"base_above_2p16", 70001, 2, header::general, 40, 2, 400, 70002, 200000, {}},
      {"dummies_for_a_wide_gap", 2, 2, header::general, 40, 2, 60, 9001, 100000, {}, 9000},
      {"dummy_threshold_option", 2, 2, header::general, 40, 2, 600, 601, 100000, {"-d", "3"}},
      {"dummy_threshold_with_far_term", 3, 1, header::general, 30, 2, 200, 5001, 100000, {"-d", "50"}, 5000},
      {"known_factors_both_forms", 2, 2, header::general, 200, 1000, 3000, 3001, 100000, {}, 0, 6},
      {"known_factors_base3", 3, 2, header::line_sign, 150, 1000, 3000, 3001, 50000, {}, 0, 4},
      {"known_factors_above_the_base", 70001, 2, header::general, 100, 2, 3000, 70002, 100000, {}, 0, 4},
      {"across_2p32", 2, 2, header::general, 300, 2, 20000, two32 - 200000, two32 + 200000, {}},
      {"across_2p40", 2350271578u, 2, header::general, 40, 101, 2000, two40 - 20000, two40 + 20000, {}, 0, 0,
       {{1, 359}}},
      {"below_2p50", 1483823010u, 2, header::general, 301, 101, 3000, two50 - 20000, two50 + 10000, {}, 0, 0,
       {{0, 1471}}},
      {"above_2p50", 1034422633u, 2, header::line_sign, 300, 101, 3000, two50 - 10000, two50 + 20000, {}, 0, 0,
       {{1, 757}}},
      {"near_2p55", 195412686, 2, header::general, 40, 101, 2000, two55 + 736000, two55 + 740000, {}, 0, 0,
       {{0, 339}}},
  };
  return table;
}

std::ostream &operator<<(std::ostream &os, const cw_case &c) { return os << c.name; }

cw::sieve make_sieve(const cw_case &c) {
  cw::sieve s{c.base, {}};
  ref::lcg rng(std::hash<std::string>{}(c.name));
  for (int i = 0; i < 2; i++) {
    if (c.lists != 2 && c.lists != i) continue;
    std::set<uint32_t> picked;
    while (picked.size() < c.count) picked.insert(rng.between(c.n_lo, c.n_hi));
    if (c.far != 0) picked.insert(c.far);
    for (const planted_term &t : c.planted)
      if (t.list == i) picked.insert(t.n);
    s.n[i].assign(picked.begin(), picked.end());
  }
  return s;
}

// The first `count` factors below p0 of distinct terms, alternately in the standard and the MultiSieve form;
// p lies below n here, so the check must reduce n (and b) first. The terms leave s.
std::string take_known_factors(cw::sieve &s, uint32_t count, uint64_t p0) {
  std::string text;
  uint32_t taken = 0;
  for (uint64_t p : ref::primes_between(3, std::min<uint64_t>(p0 - 1, 3000))) {
    ref::power_table t(s.base, p);
    for (int i = 0; i < 2 && taken < count; i++)
      for (size_t j = 0; j < s.n[i].size() && taken < count; j++) {
        uint32_t e = s.n[i][j];
        if (ref_mulmod(t.pow(e), e % p, p) != (i == 0 ? 1 : p - 1)) continue;
        text += taken % 2 == 0 ? std::to_string(p) + " | " + s.term(i, e) + "\n"
                               : "(" + s.term(i, e) + ")%" + std::to_string(p) + "\n";
        s.n[i].erase(s.n[i].begin() + static_cast<long>(j));
        taken++;
      }
    if (taken == count) break;
  }
  return text;
}

// The code paths: scalar, the vector path (NEON, its portable twin off ARM) and the fast path with each
// arithmetic (AVX2 only where the processor has it).
struct code_path {
  const char *name;
  std::vector<std::string> args, env;
};

const std::vector<code_path> &code_paths() {
  static const std::vector<code_path> paths = [] {
    std::vector<code_path> v = {{"scalar", {"--novfp"}, {}},
                                {"neon", {"--neon"}, {}},
                                {"fast-int128", {}, {"MERROWIN_ARITH=int128"}},
                                {"fast-fma", {}, {"MERROWIN_ARITH=fma"}}};
    if (detect_avx2_fma()) v.push_back({"fast-avx2", {}, {"MERROWIN_ARITH=avx2"}});
    return v;
  }();
  return paths;
}

class MerrowinSieve : public testing::TestWithParam<cw_case> {};

TEST_P(MerrowinSieve, FactorsEqualBruteForceOnEveryPath) {
  cw_case c = GetParam();
  // Under qemu the brute force above 2^32 is slow: a fifth of the window around its middle.
  if (ref::on_arm && c.p0 > two32 / 2 && c.planted.empty()) {
    uint64_t mid = c.p0 + (c.p1 - c.p0) / 2, half = (c.p1 - c.p0) / 10;
    c.p0 = mid - half;
    c.p1 = mid + half;
  }
  cw::sieve s = make_sieve(c);
  temp_dir dir;
  dir.write("sieve.txt", s.abc(c.form));
  std::vector<std::string> args = {"-p", std::to_string(c.p0), "-P", std::to_string(c.p1)};
  args.insert(args.end(), c.args.begin(), c.args.end());
  if (c.known > 0) {
    dir.write("known.txt", take_known_factors(s, c.known, c.p0));
    ASSERT_EQ(lines_of(dir.read("known.txt")).size(), c.known);
    args.insert(args.end(), {"-k", "known.txt"});
  }
  std::string expected = cw::expected_factors(s, ref::primes_between(c.p0, c.p1), c.form == header::multisieve);
  for (const planted_term &t : c.planted) EXPECT_NE(expected.find(s.term(t.list, t.n)), std::string::npos);

  for (const code_path &path : code_paths()) {
    SCOPED_TRACE(path.name);
    std::remove(dir.file("factors.txt").c_str());
    std::vector<std::string> run_args = args;
    run_args.insert(run_args.end(), path.args.begin(), path.args.end());
    program_result r = run_program(QV_MERROWIN_BIN, run_args, dir.path(), path.env);
    ASSERT_EQ(r.exit_status, 0) << r.output;
    EXPECT_EQ(dir.read("factors.txt"), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MerrowinSieve, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<cw_case> &info) { return std::string(info.param.name); });

}  // namespace
