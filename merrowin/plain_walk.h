// The parts of a list that the kernels walk with plain residues: the start values, the entries above the
// last whole record of streams, and the lists too short for one record. Each step multiplies by the power
// table's plain residue of the gap (power_table.h).
#pragma once
#include <cstdint>

// b^-1 mod p.
uint64_t inverse_base(uint64_t p);
// X for entry index of list: -c * u^exponents[index] (plain), u = b^-1.
uint64_t start_value(int list, uint32_t index, uint64_t u, uint64_t p);
// Compares the plain X of entries top, top-1, ..., bottom+1 with their exponents and moves X down to
// bottom; returns X of entry bottom (not compared).
uint64_t walk_singles(int list, uint32_t top, uint32_t bottom, uint64_t X);
// A whole list walked this way.
void walk_plain(int list, uint64_t u, uint64_t p);
