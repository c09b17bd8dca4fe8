// The Cullen/Woodall kernel, vector variant: each list walked as eight streams (kernel_streams.h) in two
// groups of four lanes, each group two vectors of two 64-bit running values (support/simd.h: NEON on ARM, its
// portable twin elsewhere). Every lane takes the scaled step with its own table power (lanes_step4 of
// kernel_neon_lanes.h: on NEON the group's four powers are loaded straight into lane order, so the 32-bit
// halves of the four lanes' products are one four-lane operation each). A block of four records merges its
// comparisons into one flag: the 32-bit lanes equal to the exponent's, of which only the high words count
// (X and n below 2^63 equal in their high words by chance about once in 2^31 steps, and then the block is
// stepped again one record at a time with exact comparisons). The top tcount mod 8 entries are walked singly,
// a list shorter than one record (up to 7 entries) with plain multiplications.
//
// Cost (bench/merrowin_run.sh: base 2, 150204 Cullen and Woodall terms with 10^6 <= n <= 2*10^6 and no factor
// below 10^6, 158 dummy terms, p near 10^12). Under qemu-arm (cortex-a15, guest instructions counted exactly,
// set-up subtracted): 15.5 instructions per term per prime against 26.6 for the earlier walk of six streams in
// three two-lane vectors (one step per vector, the powers gathered per pair, the step not inlined). Its
// floor is about 12: per group and record 34 for the step, 4 lane loads of the powers, 4 pointer loads, 2
// exponent loads, 2 compares and 2 merges, 48 for four terms; the rest is GCC's spills of the sixteen Q
// registers (eight streams, the block's starting values and the modulus) and address arithmetic. One group
// of four streams takes 15.1 to 15.3 and blocks of eight records 15.9; the second group is kept because it
// gives an in-order core independent work to overlap with each step's latency. On x86-64 the portable twin (the same products per lane in 64-bit
// integers) runs at 2.7 to 4.3 ns per term per prime on the shared machine against 4.3 to 5.8 for the earlier
// twin, 1.0 to 2.0 times faster (median 1.66, five alternated runs), and at 1.02 times the 2.75 ns of
// independent lane steps that bench/merrowin_lanes_bench measured in the same run (five rounds; 1.5 to 2.2
// in runs beside other jobs' test suites). By callgrind's exact count the walk takes 44 x86-64 instructions
// per term per prime against 34 to 38 per lane step of that bound, so the larger ratios are the shared
// machine's noise. None of this says anything about NEON hardware.
//
// Compiled with NEON on ARM: it includes only declarations and functions of internal linkage, so that no
// NEON-compiled copy of an inline function can stand in for the plain one that the rest of the program runs
// on a processor without NEON.
#include "merrowin/kernel.h"
#include "merrowin/kernel_neon_lanes.h"
#include "merrowin/kernel_streams.h"
#include "support/mod64_neon.h"
#include "support/settings.h"
#include "support/simd.h"

namespace {

template <uint32_t G, uint32_t B>
struct neon_lanes : scaled_records<4 * G> {
  using typename scaled_records<4 * G>::record;
  static constexpr uint32_t streams = 4 * G, block = B;
  struct lanes {
    u64x2 v[2 * G];
  };
  using context = lanes_modulus;
  using flags = u32x4;

  static context prepared() {
    const mod64_neon_init_data &n = mod64_neon_data;
    const uint32_t four_p[2] = {n.four_p[0], n.four_p[2]};
    // Below 2^28 (s - 4 > 32) the mask reaches into the high word.
    return context{simd_load_u64x2(n.scaled_p), simd_load_u32x2(four_p), simd_load_u32x4(n.mask_lo),
                   simd_dup_u32x4(static_cast<uint32_t>(mod64_data.quot_mask >> 32))};
  }
  static lanes load(const uint64_t *X, const context &) {
    alignas(16) uint64_t scaled[4 * G];
    for (uint32_t k = 0; k < 4 * G; k++) scaled[k] = smod64_scale(X[k]);
    lanes l;
    for (uint32_t v = 0; v < 2 * G; v++) l.v[v] = simd_load_u64x2(scaled + 2 * v);
    return l;
  }
  static inline __attribute__((always_inline)) void step(lanes &l, const record &r, const context &m) {
    #pragma GCC unroll 4
    for (uint32_t g = 0; g < G; g++) lanes_step4(l.v[2 * g], l.v[2 * g + 1], r.t + 4 * g, m);
  }
  static flags none() { return simd_dup_u32x4(0); }
  static flags merge(flags a, flags b) { return lanes_or32(a, b); }
  static bool any(flags f) { return lanes_any_high(f); }
  static inline __attribute__((always_inline)) flags match(const lanes &l, const record &r) {
    flags f = lanes_equal32(l.v[0], simd_load_u64x2(r.e));
    #pragma GCC unroll 8
    for (uint32_t v = 1; v < 2 * G; v++) f = lanes_or32(f, lanes_equal32(l.v[v], simd_load_u64x2(r.e + 2 * v)));
    return f;
  }
  static uint32_t matches(const lanes &l, const record &r) {
    alignas(16) uint64_t x[4 * G];
    for (uint32_t v = 0; v < 2 * G; v++) simd_store_u64x2(x + 2 * v, l.v[v]);
    uint32_t bits = 0;
    for (uint32_t k = 0; k < 4 * G; k++) bits |= static_cast<uint32_t>(x[k] == r.e[k]) << k;
    return bits;
  }
};

using neon_walk = lane_walk_of<neon_lanes<2, 4>>;

void build_neon(const code_path &) {
  prepare_power_table();
  neon_walk::build(__builtin_clzll(p_min) + 1);
}

void sieve_prime_neon(uint64_t p) {
  mod64_neon_init(p);
  fill_power_table(true);
  neon_walk::sieve(inverse_base(p), p);
  report_hits(p);
}

void release_neon() {
  neon_walk::release();
  free_power_table();
  free_hits();
}

}  // namespace

const cw_kernel cw_neon_kernel = {build_neon, sieve_prime_neon, release_neon};
