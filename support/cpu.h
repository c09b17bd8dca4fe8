// What the processor offers: NEON, and the cache sizes that the kernels size their tables by.
#pragma once
#include <cstdint>

#include "support/cache_sizes.h"

extern uint32_t L1_cache_size;  // Kb
extern uint32_t L2_cache_size;  // Kb

// HWCAP_NEON of 32-bit ARM Linux: the bit of the auxiliary vector's AT_HWCAP word that says NEON.
constexpr unsigned long arm_hwcap_neon = 1UL << 12;

// 1 when the processor has NEON. On 32-bit ARM the kernel's own answer (getauxval(AT_HWCAP)) decides; where
// it gives none (0, and on every other processor) the Features lines of /proc/cpuinfo do.
int detect_neon();
// The same with the AT_HWCAP word given (0: none) and another cpuinfo file.
int detect_neon_with(unsigned long hwcap, const char *cpuinfo_path);
// 1 when the "Features" lines of a cpuinfo file name NEON, as "neon" or as arm64's "asimd"; "vfpv3d16"
// means none; the last such line decides.
int detect_neon_from(const char *cpuinfo_path);

// l1, l2: sizes given by -l and -L in Kb, 0 when not given.
void set_cache_sizes(uint64_t l1, uint64_t l2);
// The same with the sizes not given taken from detected (support/cache_sizes.h), rounded and capped like given
// ones; where a size is unknown too (0), the fixed default.
void set_cache_sizes(uint64_t l1, uint64_t l2, cache_sizes detected);
