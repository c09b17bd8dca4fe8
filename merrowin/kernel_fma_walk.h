// The stream walk of the x86-64 fast path for the primes below 2^50 (kernel_streams.h with this lane
// arithmetic): 4*V streams per list in V vectors of four double-precision lanes, each running value an exact
// residue in [0, p) moved by fma_mul_const (support/mod64_fma_loops.h) with its own table power, loaded
// directly from the walk's table of doubles, and compared with its exponent as a double (exact: both are
// integers below 2^53, so no scaling and no rescaling at a power of two). For the two builds of one source:
// kernel_fma.cpp (the portable twin) and kernel_fma_avx2.cpp (AVX2); everything has internal linkage.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "merrowin/kernel_fma_lanes.h"
#include "merrowin/kernel_streams.h"
#include "support/mod64_fma.h"
#include "support/mod64_fma_loops.h"

namespace {

template <uint32_t V, uint32_t B>
struct fma_lanes {
  static constexpr uint32_t streams = 4 * V, block = B;
  struct record {
    alignas(32) double e[4 * V];  // exponents
    uint32_t t[4 * V];            // byte offsets of the powers in the walk's table
  };
  struct lanes {
    f64x4 v[V];
  };
  struct context {
    fma_modulus m;
    const char *table;
  };
  using flags = lane_mask;

  static void set(record &r, uint32_t k, uint32_t n, const table_entry *t, int) {
    r.e[k] = n;
    r.t[k] = static_cast<uint32_t>((t - power_table) * sizeof(fma_entry));
  }
  static void rescale(record &, int) {}
  static lanes load(const uint64_t *X, const context &) {
    lanes l;
    #pragma GCC unroll 32
    for (uint32_t v = 0; v < V; v++) l.v[v] = simd_load_shr_f64x4(X + 4 * v, 0);
    return l;
  }
  static inline __attribute__((always_inline)) void step(lanes &l, const record &r, const context &m) {
    #pragma GCC unroll 32
    for (uint32_t v = 0; v < V; v++) {
      f64x4 c, c_quot;
      lanes_entries(m.table, r.t + 4 * v, &c, &c_quot);
      l.v[v] = fma_mul_const(l.v[v], c, c_quot, m.m);
    }
  }
  static flags none() { return lanes_none(); }
  static flags merge(flags a, flags b) { return lanes_or(a, b); }
  static bool any(flags f) { return lanes_bits(f) != 0; }
  static inline __attribute__((always_inline)) flags match(const lanes &l, const record &r) {
    flags f = lanes_equal(l.v[0], lanes_load(r.e));
    #pragma GCC unroll 32
    for (uint32_t v = 1; v < V; v++) f = lanes_or(f, lanes_equal(l.v[v], lanes_load(r.e + 4 * v)));
    return f;
  }
  static uint32_t matches(const lanes &l, const record &r) {
    uint32_t bits = 0;
    #pragma GCC unroll 32
    for (uint32_t v = 0; v < V; v++) bits |= lanes_bits(lanes_equal(l.v[v], lanes_load(r.e + 4 * v))) << (4 * v);
    return bits;
  }
};

// The walk with its table of doubles, filled for every prime from the power table's residues (only the
// entries some step uses).
template <uint32_t V, uint32_t B>
struct fma_walk {
  using P = fma_lanes<V, B>;
  static inline stream_lists<P> lists{};
  static inline fma_entry *table;
  static inline uint32_t *used;  // the entries some step uses
  static inline uint32_t used_count;

  static void build(int clz) {
    build_streams(lists, clz);
    table = static_cast<fma_entry *>(safe_aligned_alloc((uint64_t{gmax} + 4) * sizeof(fma_entry), "the power table"));
    auto *in_use = static_cast<uint8_t *>(safe_aligned_alloc(uint64_t{gmax} + 1, "the power table"));
    memset(in_use, 0, static_cast<size_t>(gmax) + 1);
    in_use[0] = 1;
    for (int i = 0; i < 2; i++)
      for (uint32_t j = 0; j + 1 < tcount[i]; j++) in_use[gap_index[i][j]] = 1;
    used = static_cast<uint32_t *>(safe_aligned_alloc((uint64_t{gmax} + 1) * sizeof(uint32_t), "the power table"));
    used_count = 0;
    for (uint32_t g = 0; g <= gmax; g++)
      if (in_use[g]) used[used_count++] = g;
    free(in_use);
  }
  static void sieve(uint64_t u, uint64_t p) {
    const double pinv = mod64_fma_data.pinv;
    for (uint32_t k = 0; k < used_count; k++) {
      const double c = static_cast<double>(power_residues[used[k]]);
      table[used[k]] = fma_entry{c, c * pinv};
    }
    sieve_streams(lists, u, p, typename P::context{fma_modulus_load(), reinterpret_cast<const char *>(table)});
  }
  static void release() {
    free_streams(lists);
    free(table);
    free(used);
    table = nullptr;
    used = nullptr;
    used_count = 0;
  }
  static constexpr cw_lane_walk walk = {build, sieve, release};
};

// The shape both builds run: 24 streams (six vectors) per list in blocks of four records. Measured against 16
// and 32 streams (bench/merrowin_run.sh's sieve, AVX2): 16 about 8% slower, 32 the same as 24.
using fma_walk_run = fma_walk<6, 4>;

}  // namespace
