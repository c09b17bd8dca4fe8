// The Cullen/Woodall kernel, fast variant (the x86-64 fast path): below 2^50 the FMA stream walk
// (kernel_fma_walk.h; on AVX2, or its portable twin when MERROWIN_ARITH=fma), at and above 2^50 and with
// MERROWIN_ARITH=int128 the eight-stream walk of the scaled step (kernel_scalar.cpp), whose quotient takes one
// 64x64-bit multiply there. Each walk builds its stream blocks at the first prime it takes, so a range that
// crosses 2^50 changes walk once. The arithmetic for each prime comes from the path's records
// (support/code_path.h).
//
// Cost (bench/merrowin_run.sh, the scalar variant's sieve near 10^12, CPU time, paths alternated in one run on
// the shared x86-64 machine, AMD EPYC with AVX2): 0.36 to 0.57 ns per term per prime on AVX2 (load average 5
// to 29), 3.5 to 5.3 times the earlier default (the two-stream scalar walk, 1.90 to 2.39 ns), 1.23 to 1.33
// times the cost of independent steps of support/mod64_fma.h's multiplication by a constant measured in the
// same run (0.41 to 0.43 ns; the walk loads every lane's multiplier and compares every lane); the start
// values of the 24 streams take 3% of it. With int128 (and above 2^50) 1.15 to 1.28 ns.
#include "merrowin/kernel.h"
#include "merrowin/kernel_streams.h"
#include "support/mod64.h"

namespace {

code_path fast_path;
const cw_lane_walk *walks[2];  // for the primes below fast_path.small->p_limit, and the rest
bool built[2];

void build_fast(const code_path &path) {
  fast_path = path;
  prepare_power_table();
  walks[0] = path.arith == fast_arith::avx2 ? &cw_avx2_walk : path.arith == fast_arith::fma ? &cw_fma_walk : &cw_wide_walk;
  walks[1] = &cw_wide_walk;
  built[0] = built[1] = false;
}

void sieve_prime_fast(uint64_t p) {
  const int w = p < fast_path.small->p_limit ? 0 : 1;
  code_path_ops(fast_path, p).init(p);
  fill_power_table(false);
  if (!built[w]) {
    walks[w]->build(static_cast<int>(mod64_data.norm));
    built[w] = true;
  }
  walks[w]->sieve(inverse_base(p), p);
  report_hits(p);
}

void release_fast() {
  for (int w = 0; w < 2; w++)
    if (built[w]) walks[w]->release();
  built[0] = built[1] = false;
  free_power_table();
  free_hits();
}

}  // namespace

const cw_kernel cw_fast_kernel = {build_fast, sieve_prime_fast, release_fast};
