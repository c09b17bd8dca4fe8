// Independent reference for the sieve tests: every kind of term as one general term, the first factor of each
// over a list of primes, generated sieve files, primes by a plain Eratosthenes sieve
// (by Miller-Rabin above 2^44, where the sieving primes would outnumber the range), and the terms' residues
// by direct modular exponentiation (modular_reference.h's arithmetic).
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/modular_reference.h"

namespace ref {

// The ARM build runs under an emulator: its tests sieve smaller cases.
#if defined(__arm__)
constexpr bool on_arm = true;
#else
constexpr bool on_arm = false;
#endif

// b^(2^i) mod p for i < 32, so that b^n costs one product per set bit of n.
struct power_table {
  uint64_t p;
  uint64_t sq[32];
  power_table(uint64_t b, uint64_t p_) : p(p_) {
    sq[0] = b % p;
    for (int i = 1; i < 32; i++) sq[i] = ref_mulmod(sq[i - 1], sq[i - 1], p);
  }
  uint64_t pow(uint32_t n) const {
    uint64_t r = 1 % p;
    for (int i = 0; n != 0; i++, n >>= 1)
      if (n & 1) r = ref_mulmod(r, sq[i], p);
    return r;
  }
};

inline std::vector<uint64_t> primes_between(uint64_t lo, uint64_t hi) {
  if (hi >> 44 != 0) {
    // The primes up to the square root would be far more than the range: test each odd number instead.
    static const uint32_t small_primes[] = {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 97};
    std::vector<uint64_t> out;
    for (uint64_t x = lo | 1; x <= hi; x += 2) {
      bool candidate = true;
      for (uint32_t q : small_primes) candidate = candidate && x % q != 0;
      if (candidate && is_prime_u64(x)) out.push_back(x);
    }
    return out;
  }
  std::vector<uint32_t> small;
  uint64_t root = 1;
  while ((root + 1) * (root + 1) <= hi) root++;
  std::vector<bool> comp(root + 1, false);
  for (uint64_t i = 2; i <= root; i++) {
    if (comp[i]) continue;
    small.push_back(static_cast<uint32_t>(i));
    for (uint64_t j = i * i; j <= root; j += i) comp[j] = true;
  }
  std::vector<bool> is(hi - lo + 1, true);
  for (uint64_t q : small) {
    uint64_t start = (lo + q - 1) / q * q;
    if (start < q * q) start = q * q;
    for (uint64_t j = start; j <= hi; j += q) is[j - lo] = false;
  }
  std::vector<uint64_t> out;
  for (uint64_t x = lo < 2 ? 2 : lo; x <= hi; x++)
    if (is[x - lo]) out.push_back(x);
  return out;
}

struct sequence {
  uint32_t k;
  int32_t c;
  std::vector<uint32_t> n;  // increasing
};

struct sieve_file {
  uint32_t base;
  bool dual;
  std::vector<sequence> seqs;

  std::string term(const sequence &s, uint32_t n) const {
    char buf[80];
    if (dual)
      snprintf(buf, sizeof buf, "%u^%u%c%u", base, n, s.c < 0 ? '-' : '+', s.k);
    else
      snprintf(buf, sizeof buf, "%u*%u^%u%+d", s.k, base, n, s.c);
    return buf;
  }
  // As an ABCD file: a header per sequence, then the differences of the exponents.
  std::string abcd() const {
    std::string out;
    char buf[80];
    for (const sequence &s : seqs) {
      if (dual)
        snprintf(buf, sizeof buf, "ABCD 1*%u^$a%+d [%u]\n", base, s.c * static_cast<int32_t>(s.k), s.n[0]);
      else
        snprintf(buf, sizeof buf, "ABCD %u*%u^$a%+d [%u]\n", s.k, base, s.c, s.n[0]);
      out += buf;
      for (size_t i = 1; i < s.n.size(); i++) out += std::to_string(s.n[i] - s.n[i - 1]) + "\n";
    }
    return out;
  }
  size_t terms() const {
    size_t t = 0;
    for (const sequence &s : seqs) t += s.n.size();
    return t;
  }
};

// Every kind of term is k*b^n+c (c = +1 or -1) or, in dual form, b^n+c*k; Cullen and Woodall terms have
// k = n. The residue mod p from x = b^n mod p; 0 when p divides the term.
inline uint64_t term_residue(uint64_t x, uint64_t k, int c, bool dual, uint64_t p) {
  k %= p;
  if (dual) return (x + (c > 0 ? k : (p - k) % p)) % p;
  uint64_t v = ref_mulmod(x, k, p);
  return c > 0 ? (v + 1) % p : (v + p - 1) % p;
}

// Whether the term is exactly p (a prime the sieves keep), by products with overflow checks.
inline bool term_equals(uint64_t p, uint64_t k, uint32_t b, uint32_t n, int c, bool dual) {
  uint64_t v = dual ? 1 : k;
  for (uint32_t i = 0; i < n; i++)
    if (__builtin_mul_overflow(v, b, &v)) return false;
  uint64_t add = dual ? k : 1;
  return c > 0 ? v + add == p : v >= add && v - add == p;
}

// 0 when p divides the term.
inline uint64_t term_mod(const sieve_file &f, const sequence &s, const power_table &t, uint32_t n) {
  return term_residue(t.pow(n), s.k, s.c, f.dual, t.p);
}

// One term of any kind, as term_residue and term_equals read it.
struct term {
  uint64_t k;
  uint32_t b, n;
  int c;
  bool dual;
};

// For each term, the first of the primes (in the order given) that divides it, 0 when none; keep_equal: a
// term that is the prime itself is not divided by it (the sieves keep such primes). One power table per
// prime and base, so that each term costs a product per set bit of n.
inline std::vector<uint64_t> first_factors(const std::vector<term> &terms, const std::vector<uint64_t> &primes,
                                           bool keep_equal) {
  std::vector<uint64_t> first(terms.size(), 0);
  for (uint64_t p : primes) {
    uint32_t base = terms.empty() ? 2 : terms[0].b;
    power_table t(base, p);
    for (size_t i = 0; i < terms.size(); i++) {
      const term &x = terms[i];
      if (first[i] != 0) continue;
      if (x.b != base) t = power_table(base = x.b, p);
      if (term_residue(t.pow(x.n), x.k, x.c, x.dual, p) == 0 && !(keep_equal && term_equals(p, x.k, x.b, x.n, x.c, x.dual)))
        first[i] = p;
    }
  }
  return first;
}

// The terms of a sieve file, sequence after sequence.
inline std::vector<term> terms_of(const sieve_file &f) {
  std::vector<term> out;
  for (const sequence &s : f.seqs)
    for (uint32_t n : s.n) out.push_back({s.k, f.base, n, s.c, f.dual});
  return out;
}

struct expectation {
  std::multiset<std::string> first;       // "p | term" for the smallest prime of the range dividing each term
  std::set<std::string> later;            // "p | term" for every further prime of the range dividing it
};

// all: also collect the later factors (costs a full pass over every term for every prime).
inline expectation brute_force(const sieve_file &f, uint64_t p0, uint64_t p1, bool all) {
  expectation e;
  const std::vector<uint64_t> primes = primes_between(p0, p1);
  const std::vector<uint64_t> first = first_factors(terms_of(f), primes, false);
  size_t i = 0;
  for (const sequence &s : f.seqs)
    for (size_t j = 0; j < s.n.size(); j++, i++)
      if (first[i] != 0) e.first.insert(std::to_string(first[i]) + " | " + f.term(s, s.n[j]));
  if (!all) return e;
  // A later factor: a prime that divides a term after its first.
  for (uint64_t p : primes) {
    power_table t(f.base, p);
    i = 0;
    for (const sequence &s : f.seqs)
      for (size_t j = 0; j < s.n.size(); j++, i++)
        if (first[i] != 0 && first[i] != p && term_mod(f, s, t, s.n[j]) == 0)
          e.later.insert(std::to_string(p) + " | " + f.term(s, s.n[j]));
  }
  return e;
}

// A "p | term" line parsed back into the prime and the term's parts; false when it is not one.
struct factor_line {
  uint64_t p;
  uint32_t k, b, n;
  int32_t c;
};
inline bool parse_factor_line(const std::string &line, bool dual, factor_line *out) {
  unsigned long long p;
  unsigned k = 1, b, n, kk;
  int c;
  char sign;
  if (dual) {
    if (sscanf(line.c_str(), "%llu | %u^%u%c%u", &p, &b, &n, &sign, &kk) != 5) return false;
    *out = {p, kk, b, n, sign == '-' ? -1 : +1};
    return true;
  }
  if (sscanf(line.c_str(), "%llu | %u*%u^%u%d", &p, &k, &b, &n, &c) != 5) return false;
  *out = {p, k, b, n, c};
  return true;
}

// Whether the line names a term that p really divides, with p in [p0, p1] and prime.
inline bool true_factor(const std::string &line, bool dual, uint64_t p0, uint64_t p1) {
  factor_line fl;
  if (!parse_factor_line(line, dual, &fl) || fl.p < p0 || fl.p > p1) return false;
  for (uint64_t q = 2; q * q <= fl.p; q++)
    if (fl.p % q == 0) return false;
  sieve_file f{fl.b, dual, {}};
  sequence s{fl.k, fl.c, {fl.n}};
  return term_mod(f, s, power_table(fl.b, fl.p), fl.n) == 0;
}

// Deterministic generator for the test inputs.
struct lcg {
  uint64_t state;
  explicit lcg(uint64_t seed) : state(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33);
  }
  uint32_t between(uint32_t lo, uint32_t hi) { return lo + next() % (hi - lo + 1); }
};

}  // namespace ref
