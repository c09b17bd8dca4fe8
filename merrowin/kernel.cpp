// The Cullen/Woodall kernel, scalar variant, and the tables both variants share.
//
// Per prime: T[0] = b^gmul by powmod, T[1..lmin] by repeated multiplication, the gap indices above lmin that
// some step uses by one multiplication each (the ladder), every entry prepared as a Shoup multiplier of the
// scaled step of support/mod64.h. Each list is then walked as two streams (terms 0..h-1 and h..2h-1, one
// record per pair); a running value is moved down one record by one scaled step and compared with the
// record's exponent scaled the same way, so a hit is an exact 64-bit equality. Blocks of four records are
// stepped with the comparisons merged into one flag; a block with a hit is stepped again one record at a
// time from the values kept before it.
//
// Cost (bench/merrowin_run.sh: base 2, 150204 Cullen and Woodall terms with 10^6 <= n <= 2*10^6 and no factor
// below 10^6, 158 dummy terms, p near 10^12, x86-64 under a load average of 40): 2.72 ns per term per prime,
// 67000 p/sec. That is 1.003 modular multiplications per term per prime (one scaled step per entry; the power
// table and the start values add 0.3%), and twice the 1.37 ns of an independent stream of scaled steps
// (mod64_bench): each stream is a chain of dependent steps (4.4 ns apart), and two chains overlap to 2.2 ns.
#include "merrowin/kernel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "merrowin/factors.h"
#include "merrowin/terms.h"
#include "support/alloc.h"
#include "support/mod64.h"
#include "support/output.h"
#include "support/settings.h"

table_entry *T;
int oldclzp;

namespace {

uint64_t *TX;              // plain residues of T
uint32_t lmin, llen;       // direct part T[0..lmin], then llen ladder entries
uint32_t *ladder;          // offsets j: T[lmin+1+j] = T[j] * T[lmin]

struct hit {
  int list;
  uint32_t index;
};
hit *hits;
uint32_t hit_count, hit_room;

// Scalar records: the exponents of both streams (scaled) and the powers that move each stream from the
// record above down to this one.
struct scalar_record {
  uint64_t e1, e2;
  const table_entry *t1, *t2;
};
scalar_record *scalar_blocks[2];
uint32_t scalar_h[2];

inline uint64_t step(uint64_t X, const table_entry *t, const smod64_const &m) {
  smod64_const c = m;
  c.b = t->w;
  c.quot = t->wq;
  return smod64_step(X, c);
}

void walk_scalar(int list, uint64_t X1, uint64_t X2) {
  const scalar_record *rec = scalar_blocks[list];
  const uint32_t h = scalar_h[list];
  const smod64_const m = smod64_get_const();
  uint32_t j = h - 1;
  if (X1 == rec[j].e1) add_hit(list, j);
  if (X2 == rec[j].e2) add_hit(list, j + h);
  auto one = [&](uint32_t r) {
    X1 = step(X1, rec[r].t1, m);
    if (X1 == rec[r].e1) add_hit(list, r);
    X2 = step(X2, rec[r].t2, m);
    if (X2 == rec[r].e2) add_hit(list, r + h);
  };
  while (j >= 4) {
    uint64_t x1 = X1, x2 = X2;
    bool found = false;
    for (uint32_t k = 1; k <= 4; k++) {
      const scalar_record &r = rec[j - k];
      x1 = step(x1, r.t1, m);
      x2 = step(x2, r.t2, m);
      found |= (x1 == r.e1) | (x2 == r.e2);
    }
    if (found) {
      for (uint32_t k = 1; k <= 4; k++) one(j - k);
    } else {
      X1 = x1;
      X2 = x2;
    }
    j -= 4;
  }
  while (j > 0) one(--j);
}

void rescale_scalar(int shift) {
  for (int i = 0; i < 2; i++)
    for (uint32_t j = 0; j < scalar_h[i]; j++) {
      scalar_blocks[i][j].e1 >>= shift;
      scalar_blocks[i][j].e2 >>= shift;
    }
}

}  // namespace

const table_entry *step_power(int list, uint32_t index) {
  // The top entry of a list has no step below it; its pointer is never followed.
  return index + 1 < tcount[list] ? &T[G[list][index]] : &T[0];
}

void *kernel_alloc(uint64_t bytes, const char *what) {
  if (bytes > SIZE_MAX - 64)
    error("Failed to allocate %llu Kb for %s.", static_cast<unsigned long long>(bytes / 1024), what);
  void *block = nullptr;
  if (posix_memalign(&block, 64, bytes == 0 ? 64 : static_cast<size_t>(bytes)) != 0 || block == nullptr)
    error("Failed to allocate %llu Kb for %s.", static_cast<unsigned long long>(bytes / 1024), what);
  return block;
}

void prepare_power_table() {
  oldclzp = __builtin_clzll(p_min) + 1;
  uint64_t entries = uint64_t{gmax} + 4;
  T = static_cast<table_entry *>(kernel_alloc(entries * sizeof(table_entry), "the power table"));
  TX = static_cast<uint64_t *>(kernel_alloc(entries * sizeof(uint64_t), "the power table"));

  auto *used = static_cast<uint8_t *>(kernel_alloc(uint64_t{gmax} + 1, "the power table"));
  memset(used, 0, static_cast<size_t>(gmax) + 1);
  for (int i = 0; i < 2; i++)
    for (uint32_t j = 0; j + 1 < tcount[i]; j++) used[G[i][j]] = 1;

  lmin = gmax / 2;
  while (lmin < gmax && used[lmin + 1]) lmin++;
  lmin |= 3;
  while (lmin + 4 <= gmax && used[lmin + 1] && used[lmin + 2] && used[lmin + 3] && used[lmin + 4]) lmin += 4;
  llen = 0;
  if (gmax < uint64_t{lmin} + 8) {
    lmin = gmax;
  } else {
    for (uint32_t g = lmin + 1; g <= gmax; g++) llen += used[g];
    ladder = static_cast<uint32_t *>(kernel_alloc(uint64_t{llen} * sizeof(uint32_t), "the power ladder"));
    uint32_t k = 0;
    for (uint32_t g = lmin + 1; g <= gmax; g++)
      if (used[g]) ladder[k++] = g - lmin - 1;
  }
  free(used);
  if (verbose_opt >= 2) report(1, "gmax=%u,gmul=%u,lmin=%u,llen=%u", gmax, gmul, lmin, llen);
}

void fill_power_table(bool halved_quotients) {
  const mod64_init_data &md = mod64_data;
  const uint64_t p = md.p;
  uint64_t x0 = powmod64(b_term, gmul);
  TX[0] = x0;
  if (x0 == 2) {
    for (uint32_t k = 1; k <= lmin; k++) {
      uint64_t x = TX[k - 1] << 1;
      TX[k] = x >= p ? x - p : x;
    }
  } else {
    for (uint32_t k = 1; k <= lmin; k++) TX[k] = mulmod64(TX[k - 1], x0);
  }
  for (uint32_t k = 0; k < llen; k++) TX[lmin + 1 + ladder[k]] = mulmod64(TX[ladder[k]], TX[lmin]);

  const uint64_t bit_length_floor = uint64_t{1} << (65 - md.norm);
  const uint64_t r14 = md.recip + 14;
  auto prepare = [&](uint32_t g) {
    uint64_t w = TX[g] + p;
    if (w < bit_length_floor) w += p;
    uint64_t wq = mod64_hi64(w << (md.norm - 2), r14);
    if (halved_quotients) wq = (wq & 0xffffffff00000000ULL) | (static_cast<uint32_t>(wq) >> 1);
    T[g] = table_entry{w, wq};
  };
  for (uint32_t g = 0; g <= lmin; g++) prepare(g);
  for (uint32_t k = 0; k < llen; k++) prepare(lmin + 1 + ladder[k]);
}

uint64_t table_power(uint32_t g) { return TX[g]; }

uint64_t inverse_base(uint64_t p) { return b_term == 2 ? (p + 1) / 2 : invmod32_64(b_term, -1, p); }

uint64_t start_value(int list, uint32_t index, uint64_t u, uint64_t p) {
  uint64_t x = powmod64(u, N[list][index]);
  return list == 1 ? p - x : x;
}

uint64_t walk_singles(int list, uint32_t top, uint32_t bottom, uint64_t X) {
  for (uint32_t i = top; i > bottom; i--) {
    if (X == N[list][i]) add_hit(list, i);
    X = mulmod64(X, TX[G[list][i - 1]]);
  }
  return X;
}

void walk_plain(int list, uint64_t u, uint64_t p) {
  uint64_t X = walk_singles(list, tcount[list] - 1, 0, start_value(list, tcount[list] - 1, u, p));
  if (X == N[list][0]) add_hit(list, 0);
}

void add_hit(int list, uint32_t index) {
  if (hit_count == hit_room) {
    hit_room = hit_room == 0 ? 16 : 2 * hit_room;
    hits = static_cast<hit *>(safe_realloc(hits, hit_room * sizeof(hit)));
  }
  hits[hit_count++] = hit{list, index};
}

void report_hits(uint64_t p) {
  if (hit_count == 0) return;
  std::sort(hits, hits + hit_count,
            [](const hit &a, const hit &b) { return a.list != b.list ? a.list < b.list : a.index < b.index; });
  for (uint32_t k = 0; k < hit_count; k++) report_factor(hits[k].list, hits[k].index, p);
  hit_count = 0;
}

void build_kernel_tables() {
  prepare_power_table();
  for (int i = 0; i < 2; i++) {
    if (ncount[i] == 0) continue;
    const uint32_t h = tcount[i] / 2;
    scalar_h[i] = h;
    auto *rec = static_cast<scalar_record *>(kernel_alloc(uint64_t{h} * sizeof(scalar_record), "the term streams"));
    for (uint32_t j = h; j-- > 0;)
      rec[j] = scalar_record{scaled_exponent(N[i][j], oldclzp), scaled_exponent(N[i][j + h], oldclzp),
                             step_power(i, j), step_power(i, j + h)};
    scalar_blocks[i] = rec;
  }
}

void sieve_prime(uint64_t p) {
  mod64_init(p);
  const int e = static_cast<int>(mod64_data.norm);
  if (e != oldclzp) rescale_scalar(oldclzp - e);
  fill_power_table(false);
  const uint64_t u = inverse_base(p);
  for (int i = 0; i < 2; i++) {
    if (ncount[i] == 0) continue;
    const uint32_t t = tcount[i], h = t / 2;
    uint64_t X2 = walk_singles(i, t - 1, 2 * h - 1, start_value(i, t - 1, u, p));
    uint64_t X1 = start_value(i, h - 1, u, p);
    walk_scalar(i, smod64_scale(X1), smod64_scale(X2));
  }
  oldclzp = e;
  report_hits(p);
}

void free_kernel_tables() {
  for (int i = 0; i < 2; i++) {
    free(scalar_blocks[i]);
    scalar_blocks[i] = nullptr;
    scalar_h[i] = 0;
  }
  free_neon_blocks();
  free(T);
  free(TX);
  free(ladder);
  T = nullptr;
  TX = nullptr;
  ladder = nullptr;
  lmin = llen = 0;
}
