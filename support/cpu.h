// What the processor offers: NEON, and the cache sizes that the kernels size their tables by.
#pragma once
#include <cstdint>

extern uint32_t L1_cache_size;  // Kb
extern uint32_t L2_cache_size;  // Kb

// 1 when the "Features" line of /proc/cpuinfo names NEON (the last such line decides).
int detect_neon();
int detect_neon_from(const char *cpuinfo_path);

// l1, l2: sizes given by -l and -L in Kb, 0 when not given.
void set_cache_sizes(uint64_t l1, uint64_t l2);
