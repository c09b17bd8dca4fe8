// The Cullen/Woodall kernel, vector variant: each list is walked as six streams (terms k*q .. (k+1)*q-1 for
// k = 0..5, one record of six per step), in three vectors of two 64-bit lanes through the vector interface
// (support/simd.h: NEON on ARM, its portable twin elsewhere). Each lane takes its own table power, gathered
// from the record's six pointers; blocks of eight records merge all comparisons into one flag
// ((X xor n) - 1 has its top bit set only when X = n, both being below 2^63), and a block with a hit is
// stepped again one record at a time from the values kept before it. The top tcount mod 6 entries are
// walked singly, and a list shorter than one record (4 or 5 entries) is walked with plain multiplications.
//
// On x86-64 the portable twin runs this at 4.5 to 5.5 ns per term per prime (bench/merrowin_run.sh, the same
// sieve as the scalar variant's figures), 1.4 times 1.004 multiplications at the twin's 3.6 ns stream step;
// that says nothing about NEON hardware, which only a real ARM processor can tell.
//
// Compiled with NEON on ARM: it includes only declarations and functions of internal linkage (support/simd.h,
// support/mod64_simd.h, scaled_exponent), so that no NEON-compiled copy of an inline function can stand in for
// the plain one that the rest of the program runs on a processor without NEON.
#include <cstdlib>

#include "merrowin/kernel.h"
#include "merrowin/kernel_hits.h"
#include "merrowin/plain_walk.h"
#include "merrowin/power_table.h"
#include "merrowin/terms.h"
#include "support/alloc.h"
#include "support/mod64_neon.h"
#include "support/mod64_simd.h"
#include "support/settings.h"

namespace {

struct neon_record {
  uint64_t e[6];              // scaled exponents of the six streams
  const table_entry *t[6];    // powers that move each stream from the record above down to this one
};
neon_record *neon_blocks[2];
uint32_t neon_q[2];
int oldclzp;  // the normalisation count the scaled exponents were made for

inline smod64_vconst2 powers_of(const table_entry *a, const table_entry *b) {
  return smod64_vconst2_gather(reinterpret_cast<const uint32_t *>(a), reinterpret_cast<const uint32_t *>(b));
}

struct lanes {
  u64x2 v[3];
};

inline void step_record(lanes &x, const neon_record &r, const smod64_vmod2 &m) {
  x.v[0] = smod64_vstep2(x.v[0], powers_of(r.t[0], r.t[1]), m);
  x.v[1] = smod64_vstep2(x.v[1], powers_of(r.t[2], r.t[3]), m);
  x.v[2] = smod64_vstep2(x.v[2], powers_of(r.t[4], r.t[5]), m);
}

void compare_record(int list, uint32_t j, uint32_t q, const lanes &x, const neon_record &r) {
  uint64_t X[6] = {simd_get_lane_u64x2<0>(x.v[0]), simd_get_lane_u64x2<1>(x.v[0]), simd_get_lane_u64x2<0>(x.v[1]),
                   simd_get_lane_u64x2<1>(x.v[1]), simd_get_lane_u64x2<0>(x.v[2]), simd_get_lane_u64x2<1>(x.v[2])};
  for (uint32_t k = 0; k < 6; k++)
    if (X[k] == r.e[k]) add_hit(list, j + k * q);
}

void walk_neon(int list, lanes x) {
  const neon_record *rec = neon_blocks[list];
  const uint32_t q = neon_q[list];
  const smod64_vmod2 m = smod64_vmod2_load();
  const u64x2 one = simd_dup_u64x2(1);
  uint32_t j = q - 1;
  compare_record(list, j, q, x, rec[j]);
  while (j >= 8) {
    lanes y = x;
    u64x2 flags = simd_dup_u64x2(0);
    for (uint32_t k = 1; k <= 8; k++) {
      const neon_record &r = rec[j - k];
      step_record(y, r, m);
      for (int v = 0; v < 3; v++)
        flags = simd_or_u64x2(flags, simd_sub_u64x2(simd_xor_u64x2(y.v[v], simd_load_u64x2(r.e + 2 * v)), one));
    }
    if (((simd_get_lane_u64x2<0>(flags) | simd_get_lane_u64x2<1>(flags)) >> 63) == 0) {
      x = y;
    } else {
      for (uint32_t k = 1; k <= 8; k++) {
        step_record(x, rec[j - k], m);
        compare_record(list, j - k, q, x, rec[j - k]);
      }
    }
    j -= 8;
  }
  while (j > 0) {
    j--;
    step_record(x, rec[j], m);
    compare_record(list, j, q, x, rec[j]);
  }
}

void rescale_neon(int shift) {
  for (int i = 0; i < 2; i++)
    for (uint32_t j = 0; j < neon_q[i]; j++)
      for (uint64_t &e : neon_blocks[i][j].e) e >>= shift;
}

void build_neon(const code_path &) {
  prepare_power_table();
  oldclzp = __builtin_clzll(p_min) + 1;
  for (int i = 0; i < 2; i++) {
    if (ncount[i] == 0) continue;
    const uint32_t q = tcount[i] / 6;
    neon_q[i] = q;
    if (q == 0) continue;
    auto *rec =
        static_cast<neon_record *>(safe_aligned_alloc(uint64_t{q} * sizeof(neon_record), "the term streams"));
    for (uint32_t j = q; j-- > 0;)
      for (uint32_t k = 0; k < 6; k++) {
        rec[j].e[k] = scaled_exponent(exponents[i][j + k * q], oldclzp);
        rec[j].t[k] = step_power(i, j + k * q);
      }
    neon_blocks[i] = rec;
  }
}

void sieve_prime_neon(uint64_t p) {
  mod64_neon_init(p);
  const int e = static_cast<int>(mod64_data.norm);
  if (e != oldclzp) rescale_neon(oldclzp - e);
  fill_power_table(true);
  const uint64_t u = inverse_base(p);
  for (int i = 0; i < 2; i++) {
    if (ncount[i] == 0) continue;
    const uint32_t t = tcount[i], q = t / 6;
    if (q == 0) {
      walk_plain(i, u, p);
      continue;
    }
    alignas(16) uint64_t X[6];
    for (uint32_t k = 0; k < 5; k++) X[k] = smod64_scale(start_value(i, (k + 1) * q - 1, u, p));
    X[5] = smod64_scale(walk_singles(i, t - 1, 6 * q - 1, start_value(i, t - 1, u, p)));
    lanes x = {{simd_load_u64x2(X), simd_load_u64x2(X + 2), simd_load_u64x2(X + 4)}};
    walk_neon(i, x);
  }
  oldclzp = e;
  report_hits(p);
}

void release_neon() {
  for (int i = 0; i < 2; i++) {
    free(neon_blocks[i]);
    neon_blocks[i] = nullptr;
    neon_q[i] = 0;
  }
  free_power_table();
  free_hits();
}

}  // namespace

const cw_kernel cw_neon_kernel = {build_neon, sieve_prime_neon, release_neon};
