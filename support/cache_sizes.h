// The sizes of the processor's L1 data and L2 caches, for the tables that the kernels size by them: by cpuid
// on x86-64 (leaf 4, or AMD's leaf 0x8000001D where leaf 4 lists nothing), else from Linux's description of
// cpu0's caches (/sys/devices/system/cpu/cpu0/cache/index*/ with the files level, type and size).
// Measured (quorvel on bench/kernel_stages.py's sieve with a ten times wider n range, 30 sequences with
// 10^6 <= n <= 3*10^6, p from 10^12 over 2*10^7; AMD EPYC with 48 Kb L1 and 1 Mb L2, taken as 64 Kb and
// 1024 Kb; five runs alternated with -l 16 -L 256, set-up subtracted): 9-23% faster per run (a 32 Kb hash
// table instead of 16 Kb).
#pragma once
#include <cstdint>

struct cache_sizes {
  uint32_t l1_kb;  // L1 data (or unified) cache; 0 when unknown
  uint32_t l2_kb;  // L2 data or unified cache; 0 when unknown
};

// The sizes from a directory laid out like Linux's cpu0/cache: subdirectories index0, index1, ... each with
// "level" (1, 2, ...), "type" ("Data", "Instruction", "Unified") and "size" ("48K", "1024K", "2M").
// Instruction caches are ignored; a missing or unreadable entry leaves its size unknown.
cache_sizes cache_sizes_from_sysfs(const char *dir);
// The sizes cpuid reports on x86-64 (zeros on other processors or where the leaves list no caches).
cache_sizes cache_sizes_from_cpuid();
// This machine's: cpuid on x86-64 where it answers, Linux's cpu0 cache directory for what is still unknown.
cache_sizes detect_cache_sizes();
