// Independent reference for the client tests: generated terms k*2^n+/-1 (Cullen and Woodall numbers when
// k = n), their ABC and ABCD files, and the first factor of each term in a range of primes below 2^32,
// found by walking every prime's powers of 2 up the sorted exponents (a table of 2^gap by doubling, products
// in Montgomery form modulo the 32-bit prime). About 5 ns per term per prime on the development machine; the
// 64-bit products reduced through a long double quotient that it replaced took 16 ns standalone and 75 ns in
// the client tests (400 terms up to 10^8: 172 s there, now 12 s), most of it in the x87 conversions.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/sieve_reference.h"

namespace b2 {

struct term {
  uint32_t k, n;
  int c;  // +1 or -1
};

inline std::string term_name(const term &t) {
  return std::to_string(t.k) + "*2^" + std::to_string(t.n) + (t.c > 0 ? "+1" : "-1");
}

constexpr uint32_t max_gap = 400;

// count Cullen and Woodall terms from n = first + 1 upwards, gaps of 1 to 40, signs mixed.
inline std::vector<term> cullen_woodall_terms(uint64_t seed, uint32_t count, uint32_t first) {
  ref::lcg r(seed);
  std::vector<term> terms;
  uint32_t n = first;
  for (uint32_t i = 0; i < count; i++) {
    n += r.between(1, 40);
    terms.push_back({n, n, (r.next() & 1) != 0 ? +1 : -1});
  }
  return terms;
}

// sequences sequences k*2^n+/-1 (odd k below 10^4, signs alternating), each with exponents from 100
// upwards in gaps of 1 to gap up to below n_end.
inline std::vector<term> sequence_terms(uint64_t seed, uint32_t sequences, uint32_t gap, uint32_t n_end) {
  ref::lcg r(seed);
  std::vector<term> terms;
  for (uint32_t i = 0; i < sequences; i++) {
    uint32_t k = 2 * r.between(1, 4999) + 1;
    for (uint32_t n = 100; n < n_end; n += r.between(1, gap)) terms.push_back({k, n, i % 2 == 0 ? +1 : -1});
  }
  return terms;
}

// merrowin's input: the fixed-base form with a sign on every line (Cullen and Woodall terms only).
inline std::string abc_file(const std::vector<term> &terms) {
  std::string out = "ABC $a*2^$a$b\n";
  for (const term &t : terms) out += std::to_string(t.n) + " " + (t.c > 0 ? "+1" : "-1") + "\n";
  return out;
}

// quorvel's input: a header per sequence (consecutive terms of one k and sign), then exponent differences.
inline std::string abcd_file(const std::vector<term> &terms) {
  std::string out;
  for (size_t i = 0; i < terms.size(); i++) {
    if (i == 0 || terms[i].k != terms[i - 1].k || terms[i].c != terms[i - 1].c)
      out += "ABCD " + std::to_string(terms[i].k) + "*2^$a" + (terms[i].c > 0 ? "+1" : "-1") + " [" +
             std::to_string(terms[i].n) + "]\n";
    else
      out += std::to_string(terms[i].n - terms[i - 1].n) + "\n";
  }
  return out;
}

// Montgomery arithmetic modulo an odd prime p < 2^32 (R = 2^32): residues are kept as x*R mod p, and a
// product needs three 32x32-bit multiplications and no division.
struct mod32 {
  uint32_t p;
  uint32_t neg_inv;  // -1/p mod 2^32
  uint32_t r2;       // R^2 mod p
  explicit mod32(uint32_t p_) : p(p_) {
    uint32_t inv = p;  // Newton's iteration: each step doubles the correct low bits (3 to start with)
    for (int i = 0; i < 4; i++) inv *= 2 - p * inv;
    neg_inv = -inv;
    uint64_t r = (uint64_t{1} << 32) % p;
    r2 = static_cast<uint32_t>(r * r % p);
  }
  // a*b/R mod p for a, b < p: t + m*p is a multiple of R, and (t + m*p)/R < 2p.
  uint32_t mul(uint32_t a, uint32_t b) const {
    uint64_t t = uint64_t{a} * b;
    uint32_t m = static_cast<uint32_t>(t) * neg_inv;
    uint64_t u = (t >> 32) + ((uint64_t{m} * p + static_cast<uint32_t>(t)) >> 32);
    return static_cast<uint32_t>(u >= p ? u - p : u);
  }
  uint32_t to_form(uint64_t x) const { return mul(static_cast<uint32_t>(x % p), r2); }
  uint32_t twice(uint32_t x) const { return x >= p - x ? x - (p - x) : 2 * x; }
};

// "p | term" for the smallest prime p0 <= p <= p1 dividing each term; p1 < 2^32, every k and n below p0.
inline std::set<std::string> first_factors(std::vector<term> terms, uint64_t p0, uint64_t p1) {
  std::stable_sort(terms.begin(), terms.end(), [](const term &a, const term &b) { return a.n < b.n; });
  std::set<std::string> lines;
  std::vector<bool> done(terms.size(), false);
  std::vector<uint32_t> pw(max_gap + 1);
  // The primes by segments, so that a range up to 2^32 needs little memory.
  for (uint64_t lo = p0; lo <= p1; lo += 1 << 24) {
    for (uint64_t prime : ref::primes_between(lo, std::min(p1, lo + (1 << 24) - 1))) {
      const mod32 m(static_cast<uint32_t>(prime));
      pw[0] = m.to_form(1);
      for (uint32_t d = 1; d <= max_gap; d++) pw[d] = m.twice(pw[d - 1]);
      uint32_t x = m.to_form(ref_powmod(2, terms[0].n, prime));  // 2^n in Montgomery form
      for (size_t j = 0; j < terms.size(); j++) {
        if (j > 0) x = m.mul(x, pw[terms[j].n - terms[j - 1].n]);
        if (done[j]) continue;
        uint32_t v = m.mul(terms[j].k, x);  // k*2^n mod p, out of Montgomery form
        if (terms[j].c > 0 ? v == m.p - 1 : v == 1) {
          lines.insert(std::to_string(prime) + " | " + term_name(terms[j]));
          done[j] = true;
        }
      }
    }
  }
  return lines;
}

// Whether the line is "p | k*2^n+/-1" with a prime p0 <= p <= p1 that divides the term.
inline bool true_factor(const std::string &line, uint64_t p0, uint64_t p1) {
  unsigned long long p;
  unsigned k, n;
  int c;
  if (sscanf(line.c_str(), "%llu | %u*2^%u%d", &p, &k, &n, &c) != 4 || (c != 1 && c != -1)) return false;
  if (p < p0 || p > p1) return false;
  for (uint64_t q = 2; q * q <= p; q++)
    if (p % q == 0) return false;
  return ref::term_residue(ref_powmod(2, n, p), k, c, false, p) == 0;
}

// The lines of got (sorted) missing from want, and those that want lacks, for a failure message.
inline std::string difference(const std::vector<std::string> &got, const std::set<std::string> &want) {
  std::string text;
  for (const std::string &w : want)
    if (!std::binary_search(got.begin(), got.end(), w)) text += "missing: " + w + "\n";
  for (const std::string &g : got)
    if (want.count(g) == 0) text += "extra: " + g + "\n";
  return text;
}

// A resumed run's factor lines (sorted) against an uninterrupted run's (want): every line of want, only true
// factors, and only of terms that have a factor in want. The checkpoint does not record which terms have
// factors, so a resumed run finds again those found between the checkpoint and the stop, and may find a
// further factor of a term that had one before the checkpoint. "" when so, else what is wrong.
inline std::string resumed_run_problems(const std::vector<std::string> &got, const std::set<std::string> &want,
                                        uint64_t p0, uint64_t p1) {
  std::string text;
  std::set<std::string> factored;
  for (const std::string &w : want) {
    if (!std::binary_search(got.begin(), got.end(), w)) text += "missing: " + w + "\n";
    factored.insert(w.substr(w.find('|')));
  }
  for (const std::string &g : got) {
    if (!true_factor(g, p0, p1)) text += "not a factor: " + g + "\n";
    else if (factored.count(g.substr(g.find('|'))) == 0) text += "a term without a factor before: " + g + "\n";
  }
  return text;
}

}  // namespace b2
