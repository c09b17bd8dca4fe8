// Legendre symbol tables. For a sequence whose exponents are all even (class 0), all odd (class 1) or
// mixed (class 2), p can divide a term only when D = -c*sqf(k) (class 1: times sqf(b)) is a quadratic
// residue mod p; (D/p) depends only on p mod 4|D|, so one bit per class of p modulo 2w answers it (a bitmap
// of support/bitmap.h). Terms that are all X^(2^m)+1 (square k, c = +1) get the finer table of
// p = 1 mod 2^(m+1). Tables may come from, and go to, the cache file (legendre_cache.h).
// A table is filled 32 bits at a time instead of one Jacobi symbol per bit: the symbol is a sign that depends
// on n mod 8 times, by reciprocity, one quadratic character per odd prime q of D, read as a 32-bit window of
// a bitmap of the residues mod q. On the 30-sequence benchmark sieve (bench/paths_run.sh, tables of about
// 4*10^5 bits) the fill takes under 1% of the set-up instead of 75% (x86-64); under qemu-arm the tables take
// 17 million guest instructions instead of 1779 million (the whole set-up 746 million instead of 2789).
#include "quorvel/legendre.h"

#include <algorithm>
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

// The quadratic character of an odd prime q, read 32 table bits at a time. Bit x of neg is set when 2x is a
// non-residue mod q, so that the odd n and n+2 (table bits j and j+1) are neighbouring bits x = n/2 mod q;
// the bits repeat past q, so that a window of 32 bits may start at any x below q.
struct prime_character {
  uint32_t q;
  uint32_t x;     // n/2 mod q for the first n of the current word
  uint32_t step;  // 32 mod q: from one word to the next
  uint64_t comb;  // bits 0, q, 2q, ... below 64: the n divisible by q
  std::vector<uint32_t> neg;

  // The residues are the squares y^2 for y < q/2, formed by adding odd numbers (no multiplication).
  prime_character(uint32_t prime, bool with_neg) : q(prime), x((prime + 1) / 2), step(32 % prime), comb(0) {
    for (uint32_t b = 0; b < 64; b += q) comb |= 1ull << b;
    if (!with_neg) return;
    uint64_t bits = (uint64_t{q} + 32) / 32 * 32 + 32;
    neg.assign(bits / 32, 0xFFFFFFFFu);
    neg[0] = ~1u;  // x = 0: n divisible by q, handled by comb
    for (uint32_t y = 1, r = 0; y <= (q - 1) / 2; y++) {
      r += 2 * y - 1;
      if (r >= q) r -= q;
      uint32_t i = r % 2 == 0 ? r / 2 : r / 2 + q / 2 + 1;  // r/2 mod q
      neg[i / 32] &= ~(1u << (i % 32));
    }
    for (uint64_t i = q; i < bits; i++) {
      uint64_t from = i - q;
      if ((neg[from / 32] >> (from % 32)) & 1u)
        neg[i / 32] |= 1u << (i % 32);
      else
        neg[i / 32] &= ~(1u << (i % 32));
    }
  }
  uint32_t non_residues() const {
    uint64_t v = neg[x / 32] | static_cast<uint64_t>(neg[x / 32 + 1]) << 32;
    return static_cast<uint32_t>(v >> (x % 32));
  }
  uint32_t multiples() const {
    uint32_t d = x == 0 ? 0 : q - x;
    return d < 32 ? static_cast<uint32_t>(comb << d) : 0;
  }
  void next_word() {
    x += step;
    if (x >= q) x -= q;
  }
};

// A numerator d = sign * 2^twos * (odd primes q^t), by trial division (|d| < 2^31 here).
struct factored {
  bool negative;
  uint32_t twos = 0;
  std::vector<std::pair<uint32_t, uint32_t>> odd;  // (q, t)
};

factored factorise(int64_t d) {
  factored f{d < 0, 0, {}};
  uint64_t m = d < 0 ? static_cast<uint64_t>(-d) : static_cast<uint64_t>(d);
  for (; m % 2 == 0; m /= 2) f.twos++;
  for (uint64_t q = 3; q * q <= m; q += 2) {
    uint32_t t = 0;
    for (; m % q == 0; m /= q) t++;
    if (t > 0) f.odd.push_back({static_cast<uint32_t>(q), t});
  }
  if (m > 1) f.odd.push_back({static_cast<uint32_t>(m), 1});
  return f;
}

// The Jacobi symbol (d/n) over the odd n = 2j+1 of one table word: (sign/n) (2/n)^twos (m/n) with m the odd
// part, and by reciprocity (m/n) = (n/m) (-1)^((m-1)/2 (n-1)/2), where (n/m) is the product of (n/q)^t. The
// factors of n mod 8 are the same for every word (one sign mask); (n/q)^t is -1 only for odd t and 0 when q
// divides n.
struct symbol_form {
  uint32_t sign = 0;               // bit i: the factors of n mod 8 give -1 for n = 2i+1
  std::vector<uint32_t> odd_t;     // characters with an odd exponent
  std::vector<uint32_t> dividing;  // every character of d
};

symbol_form make_symbol(const factored &f, const std::vector<uint32_t> &primes) {
  symbol_form s;
  uint32_t m_mod4 = 1;
  for (auto [q, t] : f.odd)
    if (t % 2 == 1 && q % 4 == 3) m_mod4 = 4 - m_mod4;
  for (uint32_t i = 0; i < 32; i++) {
    uint32_t n = 2 * i + 1;
    bool minus = (f.negative && n % 4 == 3) != (f.twos % 2 == 1 && (n % 8 == 3 || n % 8 == 5));
    if (m_mod4 == 3 && n % 4 == 3) minus = !minus;
    if (minus) s.sign |= 1u << i;
  }
  for (auto [q, t] : f.odd) {
    auto c = static_cast<uint32_t>(std::find(primes.begin(), primes.end(), q) - primes.begin());
    s.dividing.push_back(c);
    if (t % 2 == 1) s.odd_t.push_back(c);
  }
  return s;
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

void fill_jacobi_table(uint32_t *table, uint32_t w, int64_t d, int64_t d_or) {
  std::vector<factored> numerators = {factorise(d)};
  if (d_or != 0) numerators.push_back(factorise(d_or));
  std::vector<uint32_t> primes;
  std::vector<bool> with_neg;
  for (const factored &f : numerators)
    for (auto [q, t] : f.odd) {
      size_t c = std::find(primes.begin(), primes.end(), q) - primes.begin();
      if (c == primes.size()) {
        primes.push_back(q);
        with_neg.push_back(false);
      }
      if (t % 2 == 1) with_neg[c] = true;
    }
  std::vector<prime_character> characters;
  for (size_t c = 0; c < primes.size(); c++) characters.emplace_back(primes[c], with_neg[c]);
  std::vector<symbol_form> symbols;
  for (const factored &f : numerators) symbols.push_back(make_symbol(f, primes));

  std::vector<uint32_t> neg(primes.size()), multiple(primes.size());
  uint64_t words = (uint64_t{w} + 31) / 32;
  for (uint64_t i = 0; i < words; i++) {
    for (size_t c = 0; c < characters.size(); c++) {
      prime_character &ch = characters[c];
      if (!ch.neg.empty()) neg[c] = ch.non_residues();
      multiple[c] = ch.multiples();
      ch.next_word();
    }
    uint32_t word = 0;
    for (const symbol_form &s : symbols) {
      uint32_t minus = s.sign, zero = 0;
      for (uint32_t c : s.odd_t) minus ^= neg[c];
      for (uint32_t c : s.dividing) zero |= multiple[c];
      word |= ~(minus | zero);
    }
    table[i] = word;
  }
  if (w % 32 != 0) table[words - 1] &= (1u << (w % 32)) - 1;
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
      fill_jacobi_table(t, static_cast<uint32_t>(w), D, parity == 2 ? D * e : 0);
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
