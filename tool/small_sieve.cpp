// The small-prime sieve of quorvel-tool new. The primes come from the support library's generator; for each
// prime p the surviving exponents of every sequence are walked upwards with x = b^n mod p, one product by a
// table power b^gap per term, and a term goes when x hits the value that makes it divisible: the inverse of
// -k/c for k*b^n+c, -c*k for b^n+c*k, and -c/(n mod p) for n*b^n+c. The cost is one product per surviving
// term and prime. bench/tool_new_run.sh on the development machine (load 8 of 15 cores): base-2 Cullen and
// Woodall terms, 2*10^5 of them (n <= 10^5) sieved to 10^5 + 1 in 1.8 s; 97 sequences k*2^n-1 with n <= 20000
// (1.9*10^6 terms) to 721 in 0.35 s; 2*10^6 Cullen and Woodall terms (n <= 10^6) to 10^6 + 1 in 2 min 9 s.
#include "tool/small_sieve.h"

#include <vector>

#include "support/cpu.h"
#include "support/events.h"
#include "support/mod64.h"
#include "support/prime_sieve.h"
#include "support/progress.h"
#include "support/settings.h"
#include "support/factor_lines.h"

namespace {

constexpr uint32_t table_gaps = 64;  // gaps up to this have their power of b in the table

term_file *sieved = nullptr;          // the generator's callback takes only p
uint64_t removed = 0;
uint64_t gap_power[table_gaps + 1];   // b^g mod p

factor_term term_of(const term_sequence &s, uint32_t n) {
  term_form form = sieved->form();
  uint32_t k = form == term_form::cullen_woodall ? n : s.k;
  return {form == term_form::dual, k, sieved->base, n, s.c};
}

// Keeps the terms of s for which hit(n, b^n mod p) is false, or which equal p.
template <typename Hit>
void walk(term_sequence &s, uint64_t p, uint64_t bp, Hit hit) {
  std::vector<uint32_t> &ns = s.n;
  size_t kept = 0;
  uint64_t x = 0;
  for (size_t j = 0; j < ns.size(); j++) {
    uint32_t n = ns[j];
    if (j == 0) {
      x = powmod64(bp, n);
    } else {
      uint32_t gap = n - ns[j - 1];
      x = mulmod64(x, gap <= table_gaps ? gap_power[gap] : powmod64(bp, gap));
    }
    if (hit(n, x) && !term_equals(term_of(s, n), p)) {
      removed++;
      continue;
    }
    ns[kept++] = n;
  }
  ns.resize(kept);
}

void sieve_sequence(term_sequence &s, uint64_t p, uint64_t bp) {
  if (s.n.empty()) return;
  const uint64_t minus_c = s.c > 0 ? p - 1 : 1;
  switch (sieved->form()) {
    case term_form::standard: {
      uint64_t k = s.k % p;
      if (k == 0) return;  // k*b^n+c = c (mod p)
      // k < p < 2^56 and k < 2^32: the inverse's preconditions.
      uint64_t target = mulmod64(minus_c, invmod32_64(static_cast<uint32_t>(k), -1, p));
      walk(s, p, bp, [&](uint32_t, uint64_t x) { return x == target; });
      break;
    }
    case term_form::dual: {
      uint64_t k = s.k % p;
      uint64_t target = s.c > 0 ? (p - k) % p : k;
      walk(s, p, bp, [&](uint32_t, uint64_t x) { return x == target; });
      break;
    }
    case term_form::cullen_woodall:
      walk(s, p, bp, [&](uint32_t n, uint64_t x) { return mulmod64(n < p ? n : n % p, x) == minus_c; });
      break;
  }
}

void sieve_prime(uint64_t p) {
  mod64_init(p);
  uint64_t bp = sieved->base % p;
  gap_power[0] = 1;
  for (uint32_t g = 1; g <= table_gaps; g++) gap_power[g] = mulmod64(gap_power[g - 1], bp);
  for (term_sequence &s : sieved->seqs) sieve_sequence(s, p, bp);
  factor_count = removed > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(removed);
}

// p = 2 directly: the support arithmetic takes odd moduli only.
void sieve_two() {
  for (term_sequence &s : sieved->seqs) {
    size_t kept = 0;
    for (uint32_t n : s.n) {
      factor_term t = term_of(s, n);
      if (term_mod(t, 2) == 0 && !term_equals(t, 2))
        removed++;
      else
        s.n[kept++] = n;
    }
    s.n.resize(kept);
  }
}

}  // namespace

uint64_t sieve_small_primes(term_file &f, uint64_t limit) {
  sieved = &f;
  removed = 0;
  if (limit >= 2) sieve_two();
  if (limit >= 3) {
    // The generator serves the run-control events between primes: no checkpoint (the tool keeps none),
    // no stop handlers (an interrupted tool has written nothing yet), a status line every minute.
    progress_hooks.checkpoint_due = [] { return false; };
    take_event(EV_INIT);
    raise_event(EV_RESTART);
    range_start = p_min = 0;
    p_max = limit;
    prime_sieve_init(limit);
    prime_sieve(3, limit, sieve_prime);
    prime_sieve_free();
  }
  sieved = nullptr;
  return removed;
}
