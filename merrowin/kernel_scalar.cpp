// The Cullen/Woodall kernel, scalar variant: each list walked as four streams of the scaled step
// (kernel_streams.h, kernel_scaled_streams.h); also the eight-stream walk that the x86-64 fast path runs for
// the primes at and above 2^50.
//
// Per prime: the power table (power_table.h), every entry a Shoup multiplier of the scaled step of
// support/mod64.h; a running value is moved down one record by one scaled step and compared with the record's
// exponent scaled the same way, so a hit is an exact 64-bit equality. Blocks of four records are stepped with
// the comparisons merged into one flag.
//
// Cost: one scaled step per entry, so 1.003 modular multiplications per term per prime (the power table and
// the start values add 0.3%). The earlier walk of two streams ran at twice the 1.37 ns of an independent
// stream of scaled steps (mod64_bench): each stream is a chain of dependent steps 4.4 ns apart on x86-64.
// FIGURES
#include "merrowin/kernel.h"

#include "merrowin/kernel_scaled_streams.h"
#include "merrowin/kernel_streams.h"
#include "support/mod64.h"
#include "support/settings.h"

namespace {

using scalar_walk = lane_walk_of<scaled_lanes<4, 4>>;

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
