// Independent reference for the Cullen/Woodall sieve tests: term lists written as ABC files in each header
// form, and the factors file a sieve over a list of primes must write, by direct modular exponentiation of
// every remaining term for every prime (sieve_reference.h's arithmetic).
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/modular_reference.h"
#include "common/sieve_reference.h"

namespace cw {

enum class header { general, fixed_sign, line_sign, multisieve };

struct sieve {
  uint32_t base;
  std::vector<uint32_t> n[2];  // exponents of n*b^n-1 (index 0) and n*b^n+1 (index 1), increasing

  std::string term(int list, uint32_t e) const {
    return std::to_string(e) + "*" + std::to_string(base) + "^" + std::to_string(e) + (list == 0 ? "-1" : "+1");
  }

  // The file in the given form; sieved_to 0 leaves the number out of the header. fixed_sign needs one list.
  std::string abc(header form, uint64_t sieved_to = 0) const {
    std::string tail = sieved_to != 0 ? " // Sieved to " + std::to_string(sieved_to) + "\n" : "\n";
    std::string out;
    if (form == header::general || form == header::multisieve) {
      out = "ABC $a*$b^$a$c" + tail;
      for (int i = 0; i < 2; i++)
        for (uint32_t e : n[i]) out += std::to_string(e) + " " + std::to_string(base) + (i == 0 ? " -1\n" : " 1\n");
    } else if (form == header::fixed_sign) {
      int i = n[0].empty() ? 1 : 0;
      out = "ABC $a*" + std::to_string(base) + "^$a" + (i == 0 ? "-1" : "+1") + tail;
      for (uint32_t e : n[i]) out += std::to_string(e) + "\n";
    } else {
      out = "ABC $a*" + std::to_string(base) + "^$a$b" + tail;
      // Signs mixed line by line.
      size_t a = 0, b = 0;
      while (a < n[0].size() || b < n[1].size()) {
        if (a < n[0].size()) out += std::to_string(n[0][a++]) + " -1\n";
        if (b < n[1].size()) out += std::to_string(n[1][b++]) + " +1\n";
      }
    }
    return out;
  }
};

// Both lists with every exponent lo..hi.
inline sieve every_exponent(uint32_t base, uint32_t lo, uint32_t hi) {
  sieve s{base, {}};
  for (int i = 0; i < 2; i++)
    for (uint32_t n = lo; n <= hi; n++) s.n[i].push_back(n);
  return s;
}

// The terms of both lists, list 0 then list 1.
inline std::vector<ref::term> terms_of(const sieve &s) {
  std::vector<ref::term> out;
  for (int i = 0; i < 2; i++)
    for (uint32_t e : s.n[i]) out.push_back({e, s.base, e, i == 0 ? -1 : +1, false});
  return out;
}

// The factors file of a sieve over the given primes (increasing): for each prime, list 0 then list 1, each in
// increasing n, every term not yet removed that it divides (a term equal to p stays); "no factors" when none.
inline std::string expected_factors(const sieve &s, const std::vector<uint64_t> &primes, bool multisieve = false) {
  const std::vector<ref::term> terms = terms_of(s);
  const std::vector<uint64_t> first = ref::first_factors(terms, primes, true);
  std::vector<size_t> found;
  for (size_t i = 0; i < terms.size(); i++)
    if (first[i] != 0) found.push_back(i);
  // terms is in list and n order already: a stable sort by prime gives the file's order.
  std::stable_sort(found.begin(), found.end(), [&](size_t a, size_t b) { return first[a] < first[b]; });
  std::string out;
  for (size_t i : found) {
    std::string p = std::to_string(first[i]), name = s.term(terms[i].c < 0 ? 0 : 1, terms[i].n);
    out += multisieve ? "(" + name + ")%" + p + "\n" : p + " | " + name + "\n";
  }
  return out.empty() ? "no factors\n" : out;
}

}  // namespace cw
