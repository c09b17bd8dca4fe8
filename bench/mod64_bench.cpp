// Speed of the modular arithmetic at a prime near 2^40 and one near 2^55: ns per mulmod64 and per scaled
// step (a dependent chain, and an independent stream as in the giant steps), and ns per element of the
// powers loops and of the vector forms (on x86-64 the vector forms run the portable twin); for the
// exponentiations also ns per multiplication. The fast path's forms beside them: the FMA loops (AVX2 twin,
// where the processor has it, and portable twin) at 2^40, and the Montgomery exponentiation at both sizes.
// Run: cmake --build build/native --target mod64_bench && build/native/bench/mod64_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "support/alloc.h"
#include "support/mod64.h"
#include "support/cpu_x86.h"
#include "support/mod64_fma.h"
#include "support/mod64_mont.h"
#include "support/mod64_neon.h"

namespace {

// Largest prime below 2^bits, by Miller-Rabin with the library's own arithmetic (exact for any odd modulus).
uint64_t prime_below_power(int bits) {
  for (uint64_t n = (uint64_t(1) << bits) - 1;; n -= 2) {
    mod64_init(n);
    uint64_t d = n - 1;
    int r = 0;
    while ((d & 1) == 0) d >>= 1, ++r;
    bool prime = true;
    for (uint64_t a : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
      uint64_t x = powmod64(a, d);
      if (x == 1 || x == n - 1) continue;
      bool witness = true;
      for (int i = 1; i < r && witness; ++i) {
        x = sqrmod64(x);
        if (x == n - 1) witness = false;
      }
      if (witness) {
        prime = false;
        break;
      }
    }
    if (prime) return n;
  }
}

uint64_t prepare(const benchmark::State &state) {
  uint64_t p = prime_below_power(static_cast<int>(state.range(0)));
  mod64_neon_init(p);
  if (p < mod64_fma_limit) mod64_fma_init(p);
  return p;
}

// The AVX2 forms run only on a processor that has AVX2 and FMA.
bool no_avx2(benchmark::State &state) {
  if (detect_avx2_fma()) return false;
  state.SkipWithError("no AVX2 with FMA");
  return true;
}

void per_element(benchmark::State &state, double elements) {
  state.counters["ns_per_element"] =
      benchmark::Counter(elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void bm_mulmod64_chain(benchmark::State &state) {
  uint64_t p = prepare(state);
  uint64_t x = p / 3, y = p - 12345;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) x = mulmod64(x, y);
    benchmark::DoNotOptimize(x);
  }
  per_element(state, 1000);
}

void bm_powmod64(benchmark::State &state) {
  uint64_t p = prepare(state);
  uint64_t x = 3;
  for (auto _ : state) {
    x = powmod64(x + 2, p - 2);
    benchmark::DoNotOptimize(x);
  }
  per_element(state, 1);
}

void bm_smod64_step_chain(benchmark::State &state) {
  uint64_t p = prepare(state);
  smod64_set_const(p - 12345);
  uint64_t x = smod64_scale(p / 3);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) x = smod64_mul(x);
    benchmark::DoNotOptimize(x);
  }
  per_element(state, 1000);
}

// The giant-step case: every target times one constant, in place.
template <void (*set_const)(uint64_t), void (*mul_all)(uint64_t *, uint32_t)>
void bm_stream(benchmark::State &state) {
  uint64_t p = prepare(state);
  const uint32_t count = 1024;
  uint64_t *a = alloc_vector_u64(count);
  for (uint32_t i = 0; i < count; ++i) a[i] = smod64_scale((p / count) * i + 1);
  set_const(p - 12345);
  for (auto _ : state) {
    mul_all(a, count);
    benchmark::ClobberMemory();
  }
  per_element(state, count);
  safe_free(a);
}

template <void (*powers)(uint64_t *, uint32_t, uint64_t)>
void bm_powers(benchmark::State &state) {
  uint64_t p = prepare(state);
  const uint32_t count = 4096;
  uint64_t *X = alloc_vector_u64(count);
  X[0] = smod64_one();
  for (auto _ : state) {
    powers(X, count, p - 12345);
    benchmark::ClobberMemory();
  }
  per_element(state, count);
  safe_free(X);
}

// count: the number of values raised at once (the kernel raises those of the eligible sequences and y).
template <void (*vec_pow)(uint64_t *, uint32_t, uint64_t)>
void bm_vec_pow_of(benchmark::State &state, uint32_t count) {
  uint64_t p = prepare(state);
  uint64_t *a = alloc_vector_u64(count);
  for (uint32_t i = 0; i < count; ++i) a[i] = smod64_scale(i + 2);
  const uint64_t e = (p - 1) / 6;
  for (auto _ : state) {
    vec_pow(a, count, e);
    benchmark::ClobberMemory();
  }
  per_element(state, count);
  // Per multiplication (squarings and multiplies), the cost the kernel benchmark's bound uses.
  const double mults = 63 - __builtin_clzll(e) + __builtin_popcountll(e) - 1;
  state.counters["ns_per_mul"] = benchmark::Counter(count * mults, benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
  safe_free(a);
}

template <void (*vec_pow)(uint64_t *, uint32_t, uint64_t)>
void bm_vec_pow(benchmark::State &state) {
  bm_vec_pow_of<vec_pow>(state, 64);
}

void scalar_vec_mul(uint64_t *a, uint32_t count) { smod64_vec_mul_const(a, count); }
void neon_vec_mul(uint64_t *a, uint32_t count) { smod64_neon_vec_mul_const(a, count); }

void bm_avx2_vec_mul_const(benchmark::State &state) {
  if (!no_avx2(state)) bm_stream<smod64_fma_set_const, smod64_avx2_vec_mul_const>(state);
}
void bm_avx2_powers(benchmark::State &state) {
  if (!no_avx2(state)) bm_powers<smod64_avx2_powers>(state);
}
// The second argument is the number of values.
void bm_avx2_vec_pow(benchmark::State &state) {
  if (!no_avx2(state)) bm_vec_pow_of<smod64_avx2_vec_pow>(state, static_cast<uint32_t>(state.range(1)));
}

}  // namespace

BENCHMARK(bm_mulmod64_chain)->Arg(40)->Arg(55);
BENCHMARK(bm_powmod64)->Arg(40)->Arg(55);
BENCHMARK(bm_smod64_step_chain)->Arg(40)->Arg(55);
BENCHMARK(bm_stream<smod64_set_const, scalar_vec_mul>)->Name("bm_smod64_vec_mul_const")->Arg(40)->Arg(55);
BENCHMARK(bm_stream<smod64_neon_set_const, neon_vec_mul>)->Name("bm_smod64_neon_vec_mul_const")->Arg(40)->Arg(55);
BENCHMARK(bm_powers<smod64_powers>)->Name("bm_smod64_powers")->Arg(40)->Arg(55);
BENCHMARK(bm_powers<smod64_neon_powers>)->Name("bm_smod64_neon_powers")->Arg(40)->Arg(55);
BENCHMARK(bm_vec_pow<smod64_vec_pow>)->Name("bm_smod64_vec_pow")->Arg(40)->Arg(55);
BENCHMARK(bm_vec_pow<smod64_neon_vec_pow>)->Name("bm_smod64_neon_vec_pow")->Arg(40)->Arg(55);

BENCHMARK(bm_avx2_vec_mul_const)->Arg(40);
BENCHMARK(bm_stream<smod64_fma_set_const, smod64_fma_vec_mul_const>)->Name("bm_smod64_fma_vec_mul_const")->Arg(40);
BENCHMARK(bm_avx2_powers)->Arg(40);
BENCHMARK(bm_powers<smod64_fma_powers>)->Name("bm_smod64_fma_powers")->Arg(40);
BENCHMARK(bm_avx2_vec_pow)->Args({40, 64})->Args({40, 16})->Args({40, 17})->Args({40, 32});
BENCHMARK(bm_vec_pow<smod64_fma_vec_pow>)->Name("bm_smod64_fma_vec_pow")->Arg(40);
BENCHMARK(bm_vec_pow<smod64_mont_vec_pow>)->Name("bm_smod64_mont_vec_pow")->Arg(40)->Arg(55);

BENCHMARK_MAIN();
