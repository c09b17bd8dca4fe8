// Small sieves for the end-to-end tests of quorvel-tool: quorvel term files (standard and dual form) and
// merrowin term lists drawn from a fixed generator, run through the real programs over a range, with the
// brute force of sieve_reference.h and cw_reference.h for what the factors must be.
#pragma once
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/cw_reference.h"
#include "common/sieve_reference.h"
#include "common/small_sieve.h"

namespace tool_test {

// count sequences of base b (odd k below 700 for b = 2, even k for odd b; dual: |k| of the other parity than
// b), each with per exponents from [n_lo, n_lo + span), signs alternating.
inline ref::sieve_file quorvel_sieve(uint64_t seed, uint32_t base, bool dual, uint32_t count, uint32_t per,
                                     uint32_t n_lo, uint32_t span) {
  ref::lcg r(seed);
  ref::sieve_file f{base, dual, {}};
  for (uint32_t i = 0; i < count; i++) {
    uint32_t k = 2 * r.between(1, 349) + (base % 2 == 0 ? 1 : 0);
    std::set<uint32_t> ns;
    while (ns.size() < per) ns.insert(n_lo + r.next() % span);
    f.seqs.push_back({k, i % 2 == 0 ? +1 : -1, std::vector<uint32_t>(ns.begin(), ns.end())});
  }
  return f;
}

// count exponents per list from [n_lo, n_hi].
inline cw::sieve merrowin_sieve(uint64_t seed, uint32_t base, uint32_t count, uint32_t n_lo, uint32_t n_hi) {
  ref::lcg r(seed);
  cw::sieve s{base, {}};
  for (int i = 0; i < 2; i++) {
    std::set<uint32_t> ns;
    while (ns.size() < count) ns.insert(r.between(n_lo, n_hi));
    s.n[i].assign(ns.begin(), ns.end());
  }
  return s;
}

// The non-empty lines of a text, sorted.
inline std::vector<std::string> sorted_lines(const std::string &text) {
  std::vector<std::string> out;
  for (const std::string &l : lines_of(text))
    if (!l.empty()) out.push_back(l);
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<std::string> sorted(const std::multiset<std::string> &lines) {
  return std::vector<std::string>(lines.begin(), lines.end());
}

// quorvel-tool with args in dir.
inline program_result tool(const std::vector<std::string> &args, const std::string &dir) {
  return run_program(QV_TOOL_BIN, args, dir);
}

// Every "p | term" line of a factors file ("no factors" and blank lines dropped), sorted.
inline std::vector<std::string> factor_lines(const std::string &text) {
  std::vector<std::string> out;
  for (const std::string &l : sorted_lines(text))
    if (l != "no factors") out.push_back(l);
  return out;
}

// The lines with the wrapper's line ends.
inline std::string crlf(const std::string &text) {
  std::string out;
  for (const std::string &l : lines_of(text))
    if (!l.empty()) out += l + "\r\n";
  return out;
}

}  // namespace tool_test

namespace tool_test {

// The terms of f without a prime factor p <= limit other than themselves; sequences left empty are dropped.
inline ref::sieve_file survivors(const ref::sieve_file &f, uint64_t limit) {
  const std::vector<uint64_t> first = ref::first_factors(ref::terms_of(f), ref::primes_between(2, limit), true);
  ref::sieve_file out{f.base, f.dual, {}};
  size_t i = 0;
  for (const ref::sequence &s : f.seqs) {
    ref::sequence kept{s.k, s.c, {}};
    for (uint32_t n : s.n)
      if (first[i++] == 0) kept.n.push_back(n);
    if (!kept.n.empty()) out.seqs.push_back(kept);
  }
  return out;
}

// The Cullen and Woodall terms of s without a prime factor p <= limit other than themselves.
inline cw::sieve survivors(const cw::sieve &s, uint64_t limit) {
  const std::vector<uint64_t> first = ref::first_factors(cw::terms_of(s), ref::primes_between(2, limit), true);
  cw::sieve out{s.base, {}};
  size_t i = 0;
  for (int list = 0; list < 2; list++)
    for (uint32_t n : s.n[list])
      if (first[i++] == 0) out.n[list].push_back(n);
  return out;
}

}  // namespace tool_test

namespace tool_test {

// The brute force's first factors without the lines whose term is p itself (a prime the sieve keeps).
inline std::vector<std::string> proper_first_factors(const ref::sieve_file &f, uint64_t p0, uint64_t p1) {
  std::vector<std::string> out;
  for (const std::string &line : ref::brute_force(f, p0, p1, false).first) {
    ref::factor_line l;
    if (ref::parse_factor_line(line, f.dual, &l) && ref::term_equals(l.p, l.k, l.b, l.n, l.c, f.dual)) continue;
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tool_test
