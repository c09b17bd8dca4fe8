// Child processes: the parent hands batches of 64 primes to NUM children through a pipe and merges the
// factor records they send back.
#pragma once
#include <cstdint>

extern int child_num;  // -1 in the parent (and without children); the child's index in a child

// In a child: send a hit to the parent instead of reporting it.
void send_factor(uint32_t subseq, uint32_t m, uint64_t p);
