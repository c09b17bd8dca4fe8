// The per-prime power table (see power_table.h): its shape from the gap indices that some step uses, and its
// entries for each prime, all computed exactly and then prepared as multipliers of the scaled step.
#include "merrowin/power_table.h"

#include <cstdlib>
#include <cstring>

#include "merrowin/terms.h"
#include "support/alloc.h"
#include "support/mod64.h"
#include "support/output.h"
#include "support/settings.h"

table_entry *power_table;
uint64_t *power_residues;

namespace {
uint32_t lmin, llen;  // direct part 0..lmin, then llen ladder entries
uint32_t *ladder;     // offsets j: entry lmin+1+j = entry j * entry lmin
}  // namespace

void prepare_power_table() {
  uint64_t entries = uint64_t{gmax} + 4;
  power_table = static_cast<table_entry *>(safe_aligned_alloc(entries * sizeof(table_entry), "the power table"));
  power_residues = static_cast<uint64_t *>(safe_aligned_alloc(entries * sizeof(uint64_t), "the power table"));

  auto *used = static_cast<uint8_t *>(safe_aligned_alloc(uint64_t{gmax} + 1, "the power table"));
  memset(used, 0, static_cast<size_t>(gmax) + 1);
  for (int i = 0; i < 2; i++)
    for (uint32_t j = 0; j + 1 < tcount[i]; j++) used[gap_index[i][j]] = 1;

  // Starting at half of gmax ensures that each ladder offset g - lmin - 1 is at most lmin, so its
  // factor lies in the direct part. With gmax = 21 and no other used index above 10, lmin becomes
  // 11 and index 21 gets offset 9: b^(gmul*10) * b^(gmul*12) = b^(gmul*22).
  lmin = gmax / 2;
  while (lmin < gmax && used[lmin + 1]) lmin++;
  // The direct part is kept at a multiple of four entries, which can carry lmin past a small gmax;
  // the test below brings it back.
  lmin |= 3;
  while (lmin + 4 <= gmax && used[lmin + 1] && used[lmin + 2] && used[lmin + 3] && used[lmin + 4]) lmin += 4;
  llen = 0;
  if (gmax < uint64_t{lmin} + 8) {
    lmin = gmax;
  } else {
    // The flags count a gap index once however often it occurs, so llen matches the number of
    // offsets stored.
    for (uint32_t g = lmin + 1; g <= gmax; g++) llen += used[g];
    ladder = static_cast<uint32_t *>(safe_aligned_alloc(uint64_t{llen} * sizeof(uint32_t), "the power ladder"));
    uint32_t k = 0;
    for (uint32_t g = lmin + 1; g <= gmax; g++)
      if (used[g]) ladder[k++] = g - lmin - 1;
  }
  free(used);
  if (verbose_opt >= 2) report(1, "gmax=%u,gmul=%u,lmin=%u,llen=%u", gmax, gmul, lmin, llen);
}

void fill_power_table(bool halved_quotients) {
  const uint64_t p = mod64_data.p;
  uint64_t *const x = power_residues;
  const uint64_t x0 = powmod64(b_term, gmul);
  x[0] = x0;
  if (x0 == 2) {
    for (uint32_t k = 1; k <= lmin; k++) {
      // The previous entry is below p, so its double is below 2p and one subtraction reduces it.
      uint64_t d = x[k - 1] << 1;
      x[k] = d >= p ? d - p : d;
    }
  } else {
    for (uint32_t k = 1; k <= lmin; k++) x[k] = mulmod64(x[k - 1], x0);
  }
  // This must follow the direct loop, because both factors are read from entries 0..lmin.
  for (uint32_t k = 0; k < llen; k++) x[lmin + 1 + ladder[k]] = mulmod64(x[ladder[k]], x[lmin]);

  const smod64_const modulus = smod64_get_const();
  auto prepare = [&](uint32_t g) {
    const smod64_const c = smod64_prepare(x[g], modulus);
    uint64_t wq = c.quot;
    // Only the low word is shifted: 0x0000000500000006 becomes 0x0000000500000003.
    if (halved_quotients) wq = (wq & 0xffffffff00000000ULL) | (static_cast<uint32_t>(wq) >> 1);
    power_table[g] = table_entry{c.b, wq};
  };
  for (uint32_t g = 0; g <= lmin; g++) prepare(g);
  // Unused indices above lmin are never filled, so a lookup there must use an index found in
  // gap_index.
  for (uint32_t k = 0; k < llen; k++) prepare(lmin + 1 + ladder[k]);
}

void free_power_table() {
  free(power_table);
  free(power_residues);
  free(ladder);
  power_table = nullptr;
  power_residues = nullptr;
  ladder = nullptr;
  lmin = llen = 0;
}

const table_entry *step_power(int list, uint32_t index) {
  // gap_index has one entry fewer than the list, so the top index must not read it.
  return index + 1 < tcount[list] ? &power_table[gap_index[list][index]] : &power_table[0];
}
