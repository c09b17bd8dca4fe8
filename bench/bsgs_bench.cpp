// The kernel's table operations alone, at the sizes of bench/kernel_stages.py's sieve (8192 slots, 528 baby
// steps, 138 targets, p near 10^12): ns per baby step of build_baby_table (the clearing of the slots the
// previous build filled included) and ns per target of lookup_targets (nearly all of them misses).
// Run: build/native/bench/bsgs_bench
#include <benchmark/benchmark.h>

#include <cstdint>

#include "quorvel/bsgs.h"
#include "quorvel/options.h"
#include "quorvel/sieve_run.h"
#include "quorvel/subseq.h"
#include "support/alloc.h"
#include "support/mod64.h"
#include "support/settings.h"

namespace {

constexpr uint64_t p = 1000000000039ULL;  // prime
constexpr uint32_t baby = 528, count = 138;

// The table of baby steps u^J, as the kernel builds it.
void setup_table() {
  subseq_Q = 60;
  hashtable_size = 16384;
  size_hash_table(1668);
  mod64_init(p);
  BJ64[0] = smod64_one();
  smod64_powers(BJ64, baby, 3);
}

void no_hit(const bsgs_state &, uint32_t, uint32_t, uint32_t, uint64_t) {}

void bm_hash_insert(benchmark::State &state) {
  setup_table();
  for (auto _ : state) benchmark::DoNotOptimize(build_baby_table(baby));
  state.counters["ns_per_insert"] =
      benchmark::Counter(baby, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  kernel_free_tables();
}

void bm_lookup(benchmark::State &state) {
  setup_table();
  build_baby_table(baby);
  bsgs_state st = {};
  st.targets = alloc_vector_u64(count + 15);
  st.targets[0] = smod64_one();
  smod64_powers(st.targets, count, 1000003);  // unrelated residues: misses, as nearly every target is
  for (auto _ : state) {
    lookup_targets(st, count, 0, no_hit, p);
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_lookup"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  safe_free(st.targets);
  kernel_free_tables();
}

}  // namespace

BENCHMARK(bm_hash_insert);
BENCHMARK(bm_lookup);

BENCHMARK_MAIN();
