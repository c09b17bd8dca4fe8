// The throughput bound of merrowin's vector walk: ns per lane of lanes_step4 (merrowin/kernel_neon_lanes.h)
// over independent streams, each lane with its own table power (1024 running values, one power pointer each
// into a table of 64 entries, as the walk's records hold them), at a prime near 2^40 and one near 2^55. On
// x86-64 it runs the portable twin, the step that --neon runs there; bench/merrowin_run.sh divides the walk's
// time by it.
// Run: cmake --build build/native --target merrowin_lanes_bench && build/native/bench/merrowin_lanes_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "merrowin/kernel_neon_lanes.h"
#include "support/mod64.h"
#include "support/mod64_neon.h"

namespace {

// The largest number below 2^bits that passes Fermat tests to bases 2 and 3 (enough for a benchmark's
// modulus).
uint64_t prime_below_power(int bits) {
  for (uint64_t n = (uint64_t(1) << bits) - 1;; n -= 2) {
    mod64_init(n);
    if (powmod64(2, n - 1) == 1 && powmod64(3, n - 1) == 1) return n;
  }
}

void bm_lanes_step4(benchmark::State &state) {
  const uint64_t p = prime_below_power(static_cast<int>(state.range(0)));
  mod64_neon_init(p);
  const smod64_const modulus = smod64_get_const();
  std::vector<table_entry> table(64);
  for (uint32_t g = 0; g < table.size(); g++) {
    const smod64_const c = smod64_prepare(p / 67 * (g + 1) + 5, modulus);
    table[g] = table_entry{c.b, (c.quot & 0xffffffff00000000ULL) | (static_cast<uint32_t>(c.quot) >> 1)};
  }
  const uint32_t count = 1024;
  std::vector<const table_entry *> powers(count);
  std::vector<u64x2> x(count / 2);
  for (uint32_t i = 0; i < count; i++) powers[i] = &table[(i * 37 + i / 64) % table.size()];
  for (uint32_t i = 0; i < count / 2; i++) {
    alignas(16) uint64_t v[2] = {smod64_scale(p / count * (2 * i) + 1), smod64_scale(p / count * (2 * i + 1) + 1)};
    x[i] = simd_load_u64x2(v);
  }
  const mod64_neon_init_data &n = mod64_neon_data;
  const uint32_t four_p[2] = {n.four_p[0], n.four_p[2]};
  const lanes_modulus m = {simd_load_u64x2(n.scaled_p), simd_load_u32x2(four_p), simd_load_u32x4(n.mask_lo),
                           simd_dup_u32x4(static_cast<uint32_t>(mod64_data.quot_mask >> 32))};
  for (auto _ : state) {
    for (uint32_t i = 0; i < count / 4; i++) lanes_step4(x[2 * i], x[2 * i + 1], &powers[4 * i], m);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_element"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(bm_lanes_step4)->Arg(40)->Arg(55);

BENCHMARK_MAIN();
