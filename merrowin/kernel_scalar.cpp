// The Cullen/Woodall kernel, scalar variant.
//
// Per prime: the power table (power_table.h), every entry a Shoup multiplier of the scaled step of
// support/mod64.h. Each list is then walked as two streams (terms 0..h-1 and h..2h-1, one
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
// Under qemu-arm (cortex-a15, the same sieve near 10^12): 54.4 guest instructions per term per prime, 59.2 in
// the build that kept the power table, the plain walk and the hits in this file (the walk itself unchanged).
#include "merrowin/kernel.h"

#include <cstdlib>

#include "merrowin/kernel_hits.h"
#include "merrowin/plain_walk.h"
#include "merrowin/power_table.h"
#include "merrowin/terms.h"
#include "support/alloc.h"
#include "support/mod64.h"
#include "support/settings.h"

namespace {

// Records: the exponents of both streams (scaled) and the powers that move each stream from the record
// above down to this one.
struct scalar_record {
  uint64_t e1, e2;
  const table_entry *t1, *t2;
};
scalar_record *scalar_blocks[2];
uint32_t scalar_h[2];
int oldclzp;  // the normalisation count the scaled exponents were made for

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

void build_scalar(const code_path &) {
  prepare_power_table();
  oldclzp = __builtin_clzll(p_min) + 1;
  for (int i = 0; i < 2; i++) {
    if (ncount[i] == 0) continue;
    const uint32_t h = tcount[i] / 2;
    scalar_h[i] = h;
    auto *rec = static_cast<scalar_record *>(
        safe_aligned_alloc(uint64_t{h} * sizeof(scalar_record), "the term streams"));
    for (uint32_t j = h; j-- > 0;)
      rec[j] = scalar_record{scaled_exponent(exponents[i][j], oldclzp), scaled_exponent(exponents[i][j + h], oldclzp),
                             step_power(i, j), step_power(i, j + h)};
    scalar_blocks[i] = rec;
  }
}

void sieve_prime_scalar(uint64_t p) {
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

void release_scalar() {
  for (int i = 0; i < 2; i++) {
    free(scalar_blocks[i]);
    scalar_blocks[i] = nullptr;
    scalar_h[i] = 0;
  }
  free_power_table();
  free_hits();
}

}  // namespace

const cw_kernel cw_scalar_kernel = {build_scalar, sieve_prime_scalar, release_scalar};
