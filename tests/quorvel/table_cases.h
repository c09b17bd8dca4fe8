// Test helpers for the tables: set up sequences through the sequence-table functions and split them, draw
// random sequences for the brute-force checks, and compute directly (powers of b modulo p, one by one) which
// terms a prime divides.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/sieve_reference.h"
#include "quorvel/options.h"
#include "quorvel/sequences.h"
#include "quorvel/subseq.h"
#include "support/settings.h"

// A sequence k*b^n+c with its exponents, as the brute-force reference has it.
using seq_spec = ref::sequence;

struct table_case {
  uint32_t b;
  int dual;
  std::vector<seq_spec> seqs;
  uint32_t Q = 0;  // 0: the cost model chooses
  int skip_cubic = 0;
};

// Starts a new sequence table (the old one is dropped: tests only) and builds the subsequences and
// divisor tables from it, as the run set-up does.
inline void setup_tables(const table_case &tc) {
  seq_count = 0;
  b_term = tc.b;
  dual_opt = tc.dual;
  subseq_Q = tc.Q;
  skip_cubic_opt = tc.skip_cubic;
  scale_giant_opt = 1.1;
  min_giant_opt = 1;
  for (const seq_spec &s : tc.seqs) {
    uint32_t i = new_sequence(s.k, s.c);
    for (uint32_t n : s.n) add_exponent(i, n);
  }
  check_sequences();
  split_sequences();
  fill_divisor_tables();
}

inline std::vector<uint32_t> primes_between(uint32_t lo, uint32_t hi) {
  std::vector<bool> composite(hi + 1, false);
  std::vector<uint32_t> primes;
  for (uint32_t x = 2; x <= hi; x++) {
    if (composite[x]) continue;
    if (x >= lo) primes.push_back(x);
    for (uint64_t y = uint64_t{x} * x; y <= hi; y += x) composite[y] = true;
  }
  return primes;
}

// Exponentiation by repeated multiplication, for p below 2^32 (products fit 64 bits).
inline uint64_t pow_small(uint64_t b, uint64_t e, uint64_t p) {
  uint64_t r = 1 % p;
  b %= p;
  for (; e > 0; e >>= 1) {
    if (e & 1) r = r * b % p;
    b = b * b % p;
  }
  return r;
}

// Whether p divides the term of (k, c) with exponent n, given bn = b^n mod p.
inline bool term_divisible(uint64_t bn, uint32_t k, int32_t c, int dual, uint64_t p) {
  uint64_t kk = k % p;
  uint64_t value = dual ? (c > 0 ? bn + kk : bn + p - kk) : (kk * bn + (c > 0 ? 1 : p - 1));
  return value % p == 0;
}

// The subsequence of sequence i that holds exponent n (the split must have made one).
inline uint32_t subseq_of(uint32_t i, uint32_t n) {
  for (uint32_t x = SEQ[i].first; x <= SEQ[i].last; x++)
    if (subseq_d[x] == n % subseq_Q) return x;
  ADD_FAILURE() << "no subsequence for n=" << n << " of sequence " << i;
  return 0;
}

// Random sequences: standard or dual form, c = +1/-1, bases 2, 3, 5, 6, 10, the squares 4 and 9 and 1000
// (above the smallest primes), k sometimes a square, exponents all even, all odd, multiples of 4 or 8,
// single, in progression or mixed.
// With long_spans, exponents may also be spread thinly over a few thousand.
inline table_case random_case(std::mt19937 &rng, bool long_spans = false) {
  static const uint32_t bases[] = {2, 3, 5, 6, 10, 4, 9, 1000};
  auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  table_case tc;
  tc.b = bases[pick(0, 7)];
  tc.dual = pick(0, 2) == 0;
  static const uint32_t forced[] = {0, 0, 0, 2, 4, 6, 8, 12, 16, 24, 30, 48, 60, 72, 120, 720};
  tc.Q = forced[pick(0, 15)];
  uint32_t count = pick(1, 4);
  for (uint32_t s = 0; s < count; s++) {
    seq_spec shape;
    shape.c = pick(0, 1) ? 1 : -1;
    uint32_t k;
    do {
      k = pick(0, 2) == 0 ? pick(1, 26) * pick(1, 26) : pick(1, 700);
      if (pick(0, 3) == 0) k = pick(1, 26) * pick(1, 26);  // square k, often the generalised Fermat case
    } while (k > 700 || (tc.dual ? (k < 2 || k % 2 == tc.b % 2) : (tc.b % 2 == 1 && k % 2 == 1)));
    shape.k = k;
    uint32_t lo = pick(1, 150), len = pick(20, 300);
    if (long_spans && pick(0, 1)) {
      for (uint32_t n = lo; n <= lo + 5000; n += pick(1, 40)) shape.n.push_back(n);
      tc.seqs.push_back(shape);
      continue;
    }
    switch (pick(0, 6)) {
      case 0:
        for (uint32_t n = lo; n <= lo + len; n++)
          if (pick(0, 2) == 0) shape.n.push_back(n);
        break;
      case 1:
        for (uint32_t n = lo + lo % 2; n <= lo + len; n += 2)
          if (pick(0, 1)) shape.n.push_back(n);
        break;
      case 2:
        for (uint32_t n = lo | 1; n <= lo + len; n += 2)
          if (pick(0, 1)) shape.n.push_back(n);
        break;
      case 3:
      case 4: {
        uint32_t step = pick(0, 1) ? 4 : 8;
        for (uint32_t n = (lo + step - 1) / step * step; n <= lo + len; n += step)
          if (pick(0, 3)) shape.n.push_back(n);
        break;
      }
      case 5:
        shape.n.push_back(lo);
        break;
      default: {
        uint32_t step = pick(1, 24);
        for (uint32_t n = lo; n <= lo + len; n += step) shape.n.push_back(n);
        break;
      }
    }
    if (shape.n.empty()) shape.n.push_back(lo);
    tc.seqs.push_back(shape);
  }
  return tc;
}

inline std::string describe(const table_case &tc) {
  std::string text = "b=" + std::to_string(tc.b) + (tc.dual ? " dual" : "") + " Q=" + std::to_string(tc.Q) + ":";
  for (const seq_spec &s : tc.seqs)
    text += " k=" + std::to_string(s.k) + " c=" + std::to_string(s.c) + " n=" + std::to_string(s.n.front()) +
            ".." + std::to_string(s.n.back()) + "(" + std::to_string(s.n.size()) + ")";
  return text;
}

// Runs body in a forked child with its stdout sent to stderr, where the death-test matcher reads, then
// ends the child by `end`: the shared frame of the two checks below.
#define QV_EXIT_OF_CHILD(body, end, expected, regex) \
  EXPECT_EXIT(                                       \
      {                                              \
        fflush(stdout);                              \
        dup2(STDERR_FILENO, STDOUT_FILENO);          \
        body;                                        \
        fflush(stdout);                              \
        end;                                         \
      },                                             \
      expected, regex)

// Runs body in a forked child (a death test that must end with status 0), so that a fatal error or
// global state of the body cannot touch the other tests. Failures inside are shown on stderr.
#define EXPECT_IN_CHILD(body) \
  QV_EXIT_OF_CHILD(body, _exit(::testing::Test::HasFailure() ? 2 : 0), ::testing::ExitedWithCode(0), "")

// A fatal error with its message: error() prints on stdout, which is sent to stderr for the matcher.
#define EXPECT_FATAL(body, regex) QV_EXIT_OF_CHILD(body, _exit(0), ::testing::ExitedWithCode(1), regex)
