// Cost of reading a factors file back at the start of a range: ns per line of read_factor_lines, for lines
// inside the range (parsed and checked by one exponentiation modulo p, n from 10^6 to 5*10^6 as in a
// realistic sieve) and for lines outside it (parsed only).
// Run: cmake --build build/native --target factor_lines_bench && build/native/bench/factor_lines_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/factor_lines.h"
#include "support/mod64.h"

namespace {

// A file of count true factor lines "p | 2^n-k" (p odd below 2^32, k = 2^n mod p), once per process.
const std::string &factors_file(int64_t count) {
  static std::string path;
  if (!path.empty()) return path;
  char name[] = "/tmp/qvbench.factors.XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) abort();
  FILE *f = fdopen(fd, "w");
  uint64_t x = 88172645463325252ULL;
  for (int64_t i = 0; i < count; i++) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    uint64_t p = (x % 1000000000ULL) | 0xC0000001ULL;  // odd, between 3*2^30 and 2^32
    uint64_t n = 1000000 + (x >> 40) % 4000000;
    mod64_init(p);
    fprintf(f, "%llu | 2^%llu-%llu\n", static_cast<unsigned long long>(p), static_cast<unsigned long long>(n),
            static_cast<unsigned long long>(powmod64(2, n)));
  }
  fclose(f);
  path = name;
  return path;
}

constexpr int64_t lines = 100000;

void inside_the_range(benchmark::State &state) {
  const std::string &path = factors_file(lines);
  size_t found = 0;
  for (auto _ : state) found = read_factor_lines(path.c_str(), 0, UINT64_MAX).size();
  if (found != static_cast<size_t>(lines)) state.SkipWithError("a line was not read back");
  state.SetItemsProcessed(state.iterations() * lines);
}

void outside_the_range(benchmark::State &state) {
  const std::string &path = factors_file(lines);
  for (auto _ : state) benchmark::DoNotOptimize(read_factor_lines(path.c_str(), 1ULL << 40, UINT64_MAX));
  state.SetItemsProcessed(state.iterations() * lines);
}

}  // namespace

BENCHMARK(inside_the_range)->Unit(benchmark::kMillisecond);
BENCHMARK(outside_the_range)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  unlink(factors_file(lines).c_str());
  return 0;
}
