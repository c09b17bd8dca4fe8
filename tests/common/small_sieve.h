// Small base-2 sieves for the end-to-end tests of the run modes: terms k*2^n+/-1 drawn from a fixed
// generator, their ABCD files, divisibility by direct modular arithmetic, and terms planted to have a
// known factor early and late in a range, so that a run stopped in between has found just the first.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/modular_reference.h"
#include "common/sieve_reference.h"

// Emulated or sanitized builds are many times slower: such tests sieve shorter ranges there.
inline bool slow_build() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return QV_EMULATOR[0] != '\0';
#endif
}

struct term {
  uint32_t k;
  int c;
  uint32_t n;
  std::string name() const { return std::to_string(k) + "*2^" + std::to_string(n) + (c > 0 ? "+1" : "-1"); }
};

// "p | term", as the factors file has it.
inline std::string factor_line(uint64_t p, const term &t) { return std::to_string(p) + " | " + t.name(); }

// Sequences for the odd k of [k_lo, k_hi], each with `per` distinct exponents in [n_lo, n_lo + n_span)
// from a linear congruential generator started at seed; minus(k) chooses k*2^n-1 over k*2^n+1.
struct sieve_shape {
  uint32_t seed, k_lo, k_hi, per, n_lo, n_span;
  bool (*minus)(uint32_t k);
};

inline std::vector<term> sieve_terms(const sieve_shape &s) {
  std::vector<term> terms;
  uint32_t x = s.seed;
  for (uint32_t k = s.k_lo; k <= s.k_hi; k += 2) {
    std::vector<uint32_t> ns;
    while (ns.size() < s.per) {
      x = x * 1103515245u + 12345u;
      uint32_t n = s.n_lo + (x >> 16) % s.n_span;
      if (std::find(ns.begin(), ns.end(), n) == ns.end()) ns.push_back(n);
    }
    std::sort(ns.begin(), ns.end());
    for (uint32_t n : ns) terms.push_back({k, s.minus(k) ? -1 : +1, n});
  }
  return terms;
}

// As an ABCD file: consecutive terms of one k make a sequence (its header, then exponent differences).
inline std::string abcd(const std::vector<term> &terms) {
  std::string out;
  for (size_t i = 0; i < terms.size(); i++) {
    if (i == 0 || terms[i].k != terms[i - 1].k)
      out += "ABCD " + std::to_string(terms[i].k) + "*2^$a" + (terms[i].c > 0 ? "+1" : "-1") + " [" +
             std::to_string(terms[i].n) + "]\n";
    else
      out += std::to_string(terms[i].n - terms[i - 1].n) + "\n";
  }
  return out;
}

// As an ABCD file with a sequence of its own for every term, whatever their k.
inline std::string abcd_singles(const std::vector<term> &terms) {
  std::string out;
  for (const term &t : terms)
    out += "ABCD " + std::to_string(t.k) + "*2^$a" + (t.c > 0 ? "+1" : "-1") + " [" + std::to_string(t.n) + "]\n";
  return out;
}

inline bool divides(uint64_t p, const term &t) {
  return ref::term_residue(ref_powmod(2, t.n, p), t.k, t.c, false, p) == 0;
}

// k*2^n+1 with p | term: k = -(2^n)^-1 mod p, taking the next n until k is small enough for the
// no-lookup Legendre test (its square-free part must fit in 31 bits).
inline term plant(uint64_t p, uint32_t n) {
  for (;; n++) {
    uint64_t k = p - ref_powmod(ref_powmod(2, n, p), p - 2, p);
    if (k < (1ULL << 31)) return {static_cast<uint32_t>(k), +1, n};
  }
}

// Two planted terms for [lo, hi]: one divided by the first prime past a twentieth of the width, one by the
// last prime before the final twentieth.
struct early_and_late {
  uint64_t early_p, late_p;
  term early_term, late_term;
  early_and_late(uint64_t lo, uint64_t hi, uint32_t n_early, uint32_t n_late)
      : early_p(prime_above(lo + (hi - lo) / 20)),
        late_p(prime_below(hi - (hi - lo) / 20)),
        early_term(plant(early_p, n_early)),
        late_term(plant(late_p, n_late)) {}
  std::string early() const { return factor_line(early_p, early_term); }
  std::string late() const { return factor_line(late_p, late_term); }
  std::string abcd() const { return abcd_singles({early_term, late_term}); }
};
