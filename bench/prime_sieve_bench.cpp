// Primes per second of the candidate prime generator, single-threaded, next to primesieve's iterator over
// the same ranges: a 10^9 stretch at the start of [10^12, 10^12 + 10^10] and of [2^50, 2^50 + 10^10]
// (the whole 10^10 takes too long per iteration).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <primesieve.hpp>

#include "support/prime_sieve.h"
#include "support/settings.h"

namespace {

constexpr uint64_t span = 1000000000;
uint64_t sink = 0;
void take(uint64_t p) { sink += p; }

uint64_t range_start_of(int which) { return which == 0 ? 1000000000000ULL : 1ULL << 50; }

void generator(benchmark::State &state) {
  save_period = 1u << 30;  // no checkpoint files from the timers
  uint64_t lo = range_start_of(static_cast<int>(state.range(0))), hi = lo + span;
  uint64_t primes = 0;
  for (auto _ : state) {
    prime_sieve_init(hi);
    static uint64_t handed;
    handed = 0;
    prime_sieve(lo, hi, [](uint64_t p) {
      handed++;
      take(p);
    });
    prime_sieve_free();
    primes += handed;
  }
  benchmark::DoNotOptimize(sink);
  state.counters["primes/s"] = benchmark::Counter(static_cast<double>(primes), benchmark::Counter::kIsRate);
}

void primesieve_iterator(benchmark::State &state) {
  uint64_t lo = range_start_of(static_cast<int>(state.range(0))), hi = lo + span;
  uint64_t primes = 0;
  for (auto _ : state) {
    primesieve::iterator it(lo, hi);
    for (uint64_t p = it.next_prime(); p <= hi; p = it.next_prime()) {
      take(p);
      primes++;
    }
  }
  benchmark::DoNotOptimize(sink);
  state.counters["primes/s"] = benchmark::Counter(static_cast<double>(primes), benchmark::Counter::kIsRate);
}

}  // namespace

// Argument 0: 10^12, argument 1: 2^50.
BENCHMARK(generator)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(primesieve_iterator)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
