// The small-prime sieve of quorvel-tool new against the test's own brute force: a term stays exactly when
// no prime p <= limit divides it, or when it is such a prime itself. Every form (standard, dual, Cullen and
// Woodall), odd and even bases (p = 2 then matters), terms small enough to be primes of the range, k and b
// divisible by small primes, and gaps beyond the power table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/sieve_reference.h"
#include "tool/small_sieve.h"

namespace {

// The terms that stay: those without a prime factor p <= limit other than themselves.
std::vector<std::vector<uint32_t>> brute_force(const term_file &f, uint64_t limit) {
  std::vector<ref::term> terms;
  for (const term_sequence &s : f.seqs)
    for (uint32_t n : s.n)
      terms.push_back({f.form() == term_form::cullen_woodall ? n : s.k, f.base, n, s.c, f.form() == term_form::dual});
  const std::vector<uint64_t> first = ref::first_factors(terms, ref::primes_between(2, limit), true);
  std::vector<std::vector<uint32_t>> kept;
  size_t i = 0;
  for (const term_sequence &s : f.seqs) {
    kept.emplace_back();
    for (uint32_t n : s.n)
      if (first[i++] == 0) kept.back().push_back(n);
  }
  return kept;
}

struct sieve_case {
  const char *name;
  term_format format;
  bool dual;
  uint32_t base;
  std::vector<std::pair<uint32_t, int32_t>> sequences;  // k (unused for Cullen/Woodall) and c
  uint32_t n0, n1, step;                                // exponents n0, n0 + step, ... up to n1
  uint64_t limit;
};

void PrintTo(const sieve_case &c, std::ostream *os) { *os << c.name; }

class SmallSieve : public ::testing::TestWithParam<sieve_case> {};

TEST_P(SmallSieve, KeepsExactlyTheTermsWithoutAFactorUpToTheLimit) {
  const sieve_case &c = GetParam();
  term_file f;
  f.format = c.format;
  f.dual = c.dual;
  f.base = c.base;
  for (auto [k, sign] : c.sequences) {
    term_sequence s{k, sign, {}};
    for (uint32_t n = c.n0; n <= c.n1; n += c.step) s.n.push_back(n);
    f.seqs.push_back(s);
  }
  std::vector<std::vector<uint32_t>> want = brute_force(f, c.limit);
  uint64_t before = f.terms();
  uint64_t removed = sieve_small_primes(f, c.limit);
  ASSERT_EQ(f.seqs.size(), want.size());
  uint64_t kept = 0;
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(f.seqs[i].n, want[i]) << sequence_text(f, f.seqs[i]);
    kept += want[i].size();
  }
  EXPECT_EQ(removed, before - kept);
  EXPECT_GT(removed, 0u);
  EXPECT_GT(kept, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SmallSieve,
    ::testing::Values(
        // Small terms among them are primes up to the limit (3*2^1+1 = 7, ...): they stay.
        sieve_case{"standard_base2", term_format::abcd, false, 2, {{3, +1}, {3, -1}, {15, -1}, {1, +1}}, 1, 900, 1,
                   721},
        // k divisible by 3, 5 and 7; a gap of 101 (beyond the table of powers).
        sieve_case{"standard_base10_gaps", term_format::abcd, false, 10, {{105, +1}, {7, -1}, {2, +1}}, 1, 3000, 101,
                   2000},
        sieve_case{"standard_odd_base", term_format::abcd, false, 3, {{2, +1}, {4, -1}}, 1, 700, 1, 1000},
        sieve_case{"dual_base2", term_format::abcd, true, 2, {{3, +1}, {5, -1}, {7, +1}, {1001, -1}}, 1, 900, 1, 1200},
        // p divides b and k: every term of 6^n+3 with n >= 1 is a multiple of 3.
        sieve_case{"dual_base6", term_format::abcd, true, 6, {{3, +1}, {5, -1}, {35, +1}}, 1, 400, 1, 721},
        sieve_case{"cullen_woodall_base2", term_format::abc, false, 2, {{0, -1}, {0, +1}}, 2, 3000, 1, 3001},
        // Odd base: every odd n gives an even term.
        sieve_case{"cullen_woodall_base3", term_format::abc, false, 3, {{0, -1}, {0, +1}}, 2, 2000, 1, 2001},
        sieve_case{"cullen_woodall_base12_gaps", term_format::abc, false, 12, {{0, +1}}, 5, 6000, 67, 6001}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
