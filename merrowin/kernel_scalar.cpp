// The Cullen/Woodall kernel, scalar variant: each list walked as streams of the scaled step (four on x86-64,
// one on 32-bit ARM: kernel_streams.h, kernel_scaled_streams.h); also the eight-stream walk that the x86-64
// fast path runs for the primes at and above 2^50.
//
// Per prime: the power table (power_table.h), every entry a Shoup multiplier of the scaled step of
// support/mod64.h; a running value is moved down one record by one scaled step and compared with the record's
// exponent scaled the same way, so a hit is an exact 64-bit equality. Blocks of records (4, on ARM 32) are
// stepped with the comparisons merged into one flag.
//
// Cost (bench/merrowin_run.sh: base 2, 150204 Cullen and Woodall terms with 10^6 <= n <= 2*10^6 and no factor
// below 10^6, 158 dummy terms, p near 10^12, x86-64 shared by other jobs, CPU time, paths alternated in one
// run): one scaled step per entry, 1.003 multiplications per term per prime with the power table and the start
// values. Four streams: 1.22 to 1.29 ns per term per prime against 1.90 to 1.98 for the earlier walk of two
// streams (1.54 to 1.58 times faster), 0.86 times the 1.49 ns that mod64_bench measured in the same run for
// independent scaled steps: the steps overlap fully. Eight streams (the fast path above 2^50) run at 1.15 to
// 1.28 ns, six or twelve no faster. Under qemu-arm (cortex-a15, the same sieve, set-up subtracted): 32.3 guest
// instructions per term per prime with one stream in blocks of 32 records and the assembly step of
// support/mod64.h, against 56.0 with four streams in blocks of four and the portable step (the settings below).
#include "merrowin/kernel.h"

#include "merrowin/kernel_scaled_streams.h"
#include "merrowin/kernel_streams.h"
#include "support/mod64.h"
#include "support/settings.h"

namespace {

// Streams and block length per target. x86-64: four streams overlap their steps' latency. 32-bit ARM: the
// step is one assembly block (support/mod64.h) that a compiler cannot interleave with another, and a second
// running value only adds spills; long blocks spread the flag test and the loop over more steps. Guest
// instructions per term per prime under qemu-arm (merrowin_run.sh's sieve): 1 stream with blocks of 4, 8, 16,
// 32 records: 38.9, 38.5, 34.5, 32.3; 2 streams: 37.9 (4), 36.1 (8), 35.4 (32); 3: 38.1 (4); 4: 38.7 (4),
// 40.6 (8).
#if defined(__arm__)
constexpr uint32_t scalar_streams = 1, scalar_block = 32;
#else
constexpr uint32_t scalar_streams = 4, scalar_block = 4;
#endif
using scalar_walk = lane_walk_of<scaled_lanes<scalar_streams, scalar_block>>;

void build_scalar(const code_path &) {
  prepare_power_table();
  scalar_walk::build(__builtin_clzll(p_min) + 1);
}

void sieve_prime_scalar(uint64_t p) {
  mod64_init(p);
  fill_power_table(false);
  scalar_walk::sieve(inverse_base(p), p);
  report_hits(p);
}

void release_scalar() {
  scalar_walk::release();
  free_power_table();
  free_hits();
}

}  // namespace

const cw_kernel cw_scalar_kernel = {build_scalar, sieve_prime_scalar, release_scalar};
const cw_lane_walk cw_wide_walk = lane_walk_of<scaled_lanes<8, 4>>::walk;
