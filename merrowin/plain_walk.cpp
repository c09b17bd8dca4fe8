// The plain walk of the Cullen/Woodall kernels (see plain_walk.h).
#include "merrowin/plain_walk.h"

#include "merrowin/kernel_hits.h"
#include "merrowin/power_table.h"
#include "merrowin/terms.h"
#include "support/mod64.h"
#include "support/settings.h"

// For odd p, twice (p + 1) / 2 is p + 1, which leaves 1, so base 2 needs no inversion: p = 7 gives
// 4.
uint64_t inverse_base(uint64_t p) { return b_term == 2 ? (p + 1) / 2 : invmod32_64(b_term, -1, p); }

uint64_t start_value(int list, uint32_t index, uint64_t u, uint64_t p) {
  uint64_t x = powmod64(u, exponents[list][index]);
  return list == 1 ? p - x : x;
}

uint64_t walk_singles(int list, uint32_t top, uint32_t bottom, uint64_t X) {
  for (uint32_t i = top; i > bottom; i--) {
    if (X == exponents[list][i]) add_hit(list, i);
    // Since u is b^-1, multiplying by b^gap lowers the exponent of u by that gap.
    X = mulmod64(X, power_residues[gap_index[list][i - 1]]);
  }
  return X;
}

void walk_plain(int list, uint64_t u, uint64_t p) {
  uint64_t X = walk_singles(list, tcount[list] - 1, 0, start_value(list, tcount[list] - 1, u, p));
  // walk_singles leaves its bottom entry uncompared, so index 0 is tested here.
  if (X == exponents[list][0]) add_hit(list, 0);
}
