// Legendre symbol tables. For a sequence whose exponents are all even (class 0), all odd (class 1) or
// mixed (class 2), p can divide a term only when D = -c*sqf(k) (class 1: times sqf(b)) is a quadratic
// residue mod p; (D/p) depends only on p mod 4|D|, so one bit per class of p modulo 2w answers it (a bitmap
// of support/bitmap.h). Terms that are all X^(2^m)+1 (square k, c = +1) get the finer table of
// p = 1 mod 2^(m+1). Tables may come from, and go to, the cache file (legendre_cache.h).
#include "quorvel/legendre.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "quorvel/legendre_cache.h"
#include "quorvel/options.h"
#include "quorvel/sequences.h"
#include "quorvel/subseq.h"
#include "support/alloc.h"
#include "support/bitmap.h"
#include "support/mod64.h"
#include "support/output.h"
#include "support/settings.h"

namespace {

// Per sequence, lookup mode only: floor((2^64-1)/w), so that the per-prime index ((p-1)/2) mod w needs
// no 64-bit division (slow on 32-bit ARM); and whether the table was allocated (else it is mapped).
uint64_t *table_recip = nullptr;
bool *table_owned = nullptr;
uint32_t tables_for = 0;  // sequences the two arrays above were sized for

bool is_square(uint32_t x, uint32_t *root) {
  auto r = static_cast<uint64_t>(sqrt(static_cast<double>(x)));
  while (r * r > x) r--;
  while ((r + 1) * (r + 1) <= x) r++;
  *root = static_cast<uint32_t>(r);
  return r * r == x;
}

// Trailing zero bits, capped at 5; zero counts 5.
uint32_t trailing_zeros5(uint32_t x) {
  uint32_t t = 0;
  while (t < 5 && (x & 1) == 0) {
    x >>= 1;
    t++;
  }
  return t;
}

template <typename T>
int jacobi_loop(T x, T n, int r) {
  while (x != 0) {
    while ((x & 1) == 0) {
      x >>= 1;
      if ((n & 7) == 3 || (n & 7) == 5) r = -r;
    }
    std::swap(x, n);
    if ((x & 3) == 3 && (n & 3) == 3) r = -r;
    x %= n;
  }
  return n == 1 ? r : 0;
}

// t for the GFN case: the fewest trailing zeros any exponent can have, from each subsequence's step and residue.
uint32_t exponent_twos(const seq_t &s) {
  uint32_t t = 5;
  for (uint32_t x = s.first; x <= s.last; x++)
    t = std::min(t, std::min(trailing_zeros5(SUBSEQ[x].step), trailing_zeros5(SUBSEQ[x].residue)));
  return t;
}

void size_arrays() {
  safe_free(table_recip);
  safe_free(table_owned);
  table_recip = static_cast<uint64_t *>(safe_malloc((seq_count + 1) * sizeof(uint64_t)));
  table_owned = static_cast<bool *>(safe_malloc((seq_count + 1) * sizeof(bool)));
  memset(table_owned, 0, (seq_count + 1) * sizeof(bool));
  tables_for = seq_count;
}

// Attaches a table of bits bits to sequence i; owned tables were allocated and may be freed.
void set_legendre_table(uint32_t i, uint32_t *table, uint32_t bits, bool owned) {
  SEQ[i].legendre_map = table;
  SEQ[i].legendre_bits = bits;
  table_recip[i] = UINT64_MAX / bits;
  table_owned[i] = owned;
}

}  // namespace

int jacobi_symbol(int64_t a, uint64_t n) {
  int r = 1;
  uint64_t x;
  if (a < 0) {
    x = static_cast<uint64_t>(-a);
    if ((n & 3) == 3) r = -r;
  } else {
    x = static_cast<uint64_t>(a);
  }
  x %= n;
  if (n <= UINT32_MAX) return jacobi_loop<uint32_t>(static_cast<uint32_t>(x), static_cast<uint32_t>(n), r);
  return jacobi_loop<uint64_t>(x, n, r);
}

uint32_t square_free_part(uint32_t x) {
  uint32_t s = 1, root;
  while ((x & 1) == 0) {
    if ((x & 3) == 0) {
      x >>= 2;
    } else {
      x >>= 1;
      s *= 2;
    }
  }
  while (x % 3 == 0) {
    x /= 3;
    if (x % 3 == 0)
      x /= 3;
    else
      s *= 3;
  }
  if (is_square(x, &root)) return s;
  // Trial divisors 5, 7, 11, 13, ...: steps alternate +2, +4.
  for (uint32_t q = 5, add = 2; q <= root; q += add, add = 6 - add) {
    if (x % q != 0) continue;
    uint32_t times = 0;
    while (x % q == 0) {
      x /= q;
      times++;
    }
    if (times % 2 == 1) s *= q;
    if (is_square(x, &root)) return s;
  }
  return s * x;
}

uint32_t square_depth(uint32_t x) {
  uint32_t depth = 0, root;
  while (depth < 5 && is_square(x, &root)) {
    x = root;
    depth++;
  }
  return depth;
}

uint32_t seq_parity(uint32_t i) {
  const seq_t &s = SEQ[i];
  uint32_t parity = subseq_d[s.first] & 1u;
  for (uint32_t x = s.first + 1; x <= s.last; x++)
    if ((subseq_d[x] & 1u) != parity) return 2;
  return parity;
}

void free_legendre_tables() {
  for (uint32_t i = 0; i < seq_count && i < tables_for; i++) {
    if (table_owned[i]) safe_free(SEQ[i].legendre_map);
    SEQ[i].legendre_map = nullptr;
    table_owned[i] = false;
  }
}

void build_legendre_tables(const char *cache_name) {
  if (no_lookup_opt) {
    for (uint32_t i = 0; i < seq_count; i++) {
      uint32_t s = square_free_part(SEQ[i].k);
      if (s > 0x7FFFFFFE) error("%s: Square-free part %u of k too large.", sequence_name(i), s);
      uint32_t parity = seq_parity(i);
      SEQ[i].legendre_value = -SEQ[i].c * static_cast<int32_t>(s);
      SEQ[i].parity = parity;
    }
    return;
  }

  if (cache_name != nullptr) load_cache_file(cache_name);
  size_arrays();
  uint64_t total_bits = 0;
  const uint32_t b = b_term;
  for (uint32_t i = 0; i < seq_count; i++) {
    const seq_t &seq = SEQ[i];
    uint32_t s = square_free_part(seq.k);
    if (s == 1 && seq.c == 1) {
      uint32_t m = std::min(square_depth(seq.k), exponent_twos(seq) + square_depth(b));
      if (m > 0) {
        uint32_t w = 1u << m;
        uint32_t *t = bitmap_alloc(w);
        bitmap_set(t, 0);
        if (verbose_opt) report(1, "GFN sequence: %s = A^%u+B^%u", sequence_name(i), w, w);
        set_legendre_table(i, t, w, true);
        total_bits += w;
        continue;
      }
    }
    uint32_t e = square_free_part(b);
    if (s >= 0x7FFFFFFFu / e) error("%s: Square-free part of k or c is too large in k*b^n+c.", sequence_name(i));
    uint32_t parity = seq_parity(i);
    int64_t D = -static_cast<int64_t>(seq.c) * s;
    uint64_t w;
    if (parity == 2) {
      w = 2ull * e * s;
    } else {
      w = s;
      if (parity == 1) {
        D *= e;
        w *= e;
      }
      if (((D % 4) + 4) % 4 != 1) w *= 2;
    }

    uint32_t *t = nullptr;
    bool owned = true;
    if (cache_is_open())
      t = cache_find_table(seq.k, seq.c, parity, static_cast<uint32_t>(w), sequence_name(i), &owned);
    if (t == nullptr) {
      report(0, "Building Legendre symbol lookup table for %s ...", sequence_name(i));
      t = bitmap_alloc(static_cast<uint32_t>(w));
      owned = true;
      for (uint64_t j = 0; j < w; j++) {
        uint64_t n = 2 * j + 1;
        if (jacobi_symbol(D, n) == 1 || (parity == 2 && jacobi_symbol(D * e, n) == 1))
          bitmap_set(t, static_cast<uint32_t>(j));
      }
    }
    set_legendre_table(i, t, static_cast<uint32_t>(w), owned);
    total_bits += w;
  }
  if (cache_is_open()) {
    uint32_t loaded = cache_close();
    report(1, "Loaded Legendre symbol lookup tables for %u sequences from `%s'.", loaded, cache_name);
  }
  if (verbose_opt)
    report(1, "Using %uKb for Legendre symbol lookup tables.", static_cast<uint32_t>(total_bits / 8192));
}

void save_cache_file(const char *name) {
  std::vector<cache_table> tables(seq_count);
  for (uint32_t i = 0; i < seq_count; i++)
    tables[i] = {SEQ[i].k, SEQ[i].c, seq_parity(i), SEQ[i].legendre_bits, SEQ[i].legendre_map};
  if (!write_cache_file(name, tables.data(), seq_count)) return;
  free_legendre_tables();
  if (load_cache_file(name) == 0) error("Failed to reload cache file `%s'.", name);
  for (uint32_t i = 0; i < seq_count; i++) {
    bool owned = false;
    const cache_table &t = tables[i];
    uint32_t *table = cache_find_table(t.k, t.c, t.parity, t.bits, sequence_name(i), &owned);
    if (table == nullptr) error("Failed to reload table for %s from `%s'.", sequence_name(i), name);
    set_legendre_table(i, table, t.bits, owned);
  }
  uint32_t loaded = cache_close();
  report(1, "Loaded Legendre symbol lookup tables for %u sequences from `%s'.", loaded, name);
}

uint32_t legendre_filter(uint64_t p, uint8_t *seq_eligible) {
  uint32_t eligible = 0;
  if (!no_lookup_opt) {
    uint64_t x = p >> 1;  // (p-1)/2 for odd p
    for (uint32_t i = 0; i < seq_count; i++) {
      uint32_t j = legendre_index(x, SEQ[i].legendre_bits, table_recip[i]);
      uint8_t bit = bitmap_test(SEQ[i].legendre_map, j);
      seq_eligible[i] = bit;
      eligible += bit;
    }
    return eligible;
  }
  // The Legendre routine wants a signed 32-bit number that p does not divide; b and the values fall
  // outside that only for primes at or below them, which the general Jacobi symbol handles.
  uint64_t b = b_term < p ? b_term : b_term % p;
  int lb = b != 0 && b <= INT32_MAX ? legendre32_64(static_cast<int32_t>(b), p) : jacobi_symbol(static_cast<int64_t>(b), p);
  for (uint32_t i = 0; i < seq_count; i++) {
    int32_t v = SEQ[i].legendre_value;
    uint64_t size = v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
    int lv = size < p ? legendre32_64(v, p) : jacobi_symbol(v, p);
    uint8_t ok;
    switch (SEQ[i].parity) {
      case 0:
        ok = lv == 1;
        break;
      case 1:
        ok = lv == lb;
        break;
      default:
        ok = lv == 1 || lv == lb;
        break;
    }
    seq_eligible[i] = ok;
    eligible += ok;
  }
  return eligible;
}
