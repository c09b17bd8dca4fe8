// NEON detection (the kernel's hardware capabilities first, then /proc/cpuinfo) and the cache sizes.
#include "support/cpu.h"

#if defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
static_assert(HWCAP_NEON == arm_hwcap_neon);
#endif

#include <cstdio>
#include <cstring>

#include "support/program.h"
#include "support/settings.h"

uint32_t L1_cache_size = 16;
uint32_t L2_cache_size = 256;

int detect_neon_from(const char *cpuinfo_path) {
  FILE *f = fopen(cpuinfo_path, "r");
  if (f == nullptr) return 0;
  int neon = 0;
  char line[256];
  while (fgets(line, sizeof line, f) != nullptr) {
    if (strncmp(line, "Features\t: ", 11) != 0) continue;
    if (strstr(line, "vfpv3d16") != nullptr)
      neon = 0;
    else if (strstr(line, "neon") != nullptr || strstr(line, "asimd") != nullptr)
      neon = 1;  // an arm64 kernel shows a 32-bit process its 64-bit names, where NEON is "asimd"
  }
  fclose(f);
  return neon;
}

int detect_neon_with(unsigned long hwcap, const char *cpuinfo_path) {
  if (hwcap != 0) return (hwcap & arm_hwcap_neon) != 0 ? 1 : 0;
  return detect_neon_from(cpuinfo_path);
}

int detect_neon() {
#if defined(__arm__)
  return detect_neon_with(getauxval(AT_HWCAP), "/proc/cpuinfo");
#else
  return detect_neon_with(0, "/proc/cpuinfo");
#endif
}

namespace {
// A given size goes up to the next power of two, then down to the cap.
uint32_t cache_size(uint64_t given, uint32_t fallback, uint32_t cap) {
  if (given == 0) return fallback;
  uint64_t size = 1;
  while (size < given && size < cap) size <<= 1;
  return static_cast<uint32_t>(size < cap ? size : cap);
}
}  // namespace

void set_cache_sizes(uint64_t l1, uint64_t l2) { set_cache_sizes(l1, l2, cache_sizes{0, 0}); }

void set_cache_sizes(uint64_t l1, uint64_t l2, cache_sizes detected) {
  L1_cache_size = cache_size(l1 != 0 ? l1 : detected.l1_kb, 16, 1024);
  L2_cache_size = cache_size(l2 != 0 ? l2 : detected.l2_kb, program().default_l2_kb, 8192);
  if (verbose_opt >= 1)
    printf("L1 data cache %uKb (%s), L2 cache %uKb (%s).\n", L1_cache_size, l1 ? "supplied" : "default",
           L2_cache_size, l2 ? "supplied" : "default");
}
