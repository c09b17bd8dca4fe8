// The hits of the current prime: collected while the lists are walked and reported at the prime's end in
// increasing order of (list, index), so that every kernel variant writes the same factors file.
#pragma once
#include <cstdint>

void add_hit(int list, uint32_t index);
// Reports the hits collected for p (report_factor) and starts an empty list.
void report_hits(uint64_t p);
void free_hits();
