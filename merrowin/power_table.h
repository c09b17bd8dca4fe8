// The per-prime power table of the Cullen/Woodall kernels: entry g stands for b^(gmul*(g+1)) mod p, the
// power that moves a list's running value across a gap of index g. Entries 0..lmin are computed by repeated
// multiplication, the used gap indices above lmin by one multiplication each (the ladder); every entry is
// kept as the multiplier of the scaled step (support/mod64.h) and as its plain residue.
#pragma once
#include <cstdint>

// One entry as the scaled step's multiplier: w = B' (x + p, or x + 2p to reach the bit length of p) and its
// quotient factor W; a vector kernel keeps the low word of W halved.
struct table_entry {
  uint64_t w, wq;
};

extern table_entry *power_table;  // gmax + 4 entries, 64-byte aligned
extern uint64_t *power_residues;  // the plain residue of every entry of power_table

// The table's shape (lmin and the ladder, from the gap indices in use) and its memory.
void prepare_power_table();
// The table for the prime prepared by mod64_init (halved_quotients: the vector kernel's form of W).
void fill_power_table(bool halved_quotients);
void free_power_table();
// The power that moves a stream down to entry index of list: &power_table[gap_index[list][index]] (entry 0
// for the top entry, which has no step below it and whose pointer is never followed).
const table_entry *step_power(int list, uint32_t index);

// n scaled for the normalisation count e: n * 2^(e-2). Internal linkage: vector-flagged files include it.
static inline uint64_t scaled_exponent(uint32_t n, int e) { return static_cast<uint64_t>(n) << (e - 2); }
