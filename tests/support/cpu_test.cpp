// The NEON test on cpuinfo files of several processors, the AVX2 test against this processor's own flags,
// and the cache sizes of -l and -L.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "common/run_program.h"
#include "support/cpu.h"
#include "support/cpu_x86.h"
#include "support/settings.h"

TEST(DetectNeon, TheLastFeaturesLineDecides) {
  struct {
    const char *file;
    int neon;
  } cases[] = {
      {"cpuinfo-neon.txt", 1},
      {"cpuinfo-vfpv3d16.txt", 0},
      {"cpuinfo-neon-then-d16.txt", 0},
      {"cpuinfo-d16-then-neon.txt", 1},
      {"cpuinfo-x86.txt", 0},       // no "Features" line at all
      {"cpuinfo-misspelt.txt", 0},  // only "Features\t: " at the start of a line counts
      {"no-such-cpuinfo.txt", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(detect_neon_from(fixture(c.file).c_str()), c.neon) << c.file;
}

TEST(CacheSizes, RoundedUpToPowersOfTwoAndCapped) {
  struct {
    uint64_t l1, l2;
    uint32_t want_l1, want_l2;
  } cases[] = {
      {24, 0, 32, 256},
      {3000, 300, 1024, 512},
      {0, 8192, 16, 8192},
      {1, 1, 1, 1},
      {1024, 9000, 1024, 8192},
      {uint64_t{1} << 40, UINT64_MAX, 1024, 8192},
  };
  verbose_opt = 0;
  for (const auto &c : cases) {
    set_cache_sizes(c.l1, c.l2);
    EXPECT_EQ(L1_cache_size, c.want_l1) << c.l1;
    EXPECT_EQ(L2_cache_size, c.want_l2) << c.l2;
  }
}

TEST(CacheSizes, DetectedSizesAreTheDefaultsThatTheOptionsOverride) {
  struct {
    uint64_t l1, l2;
    cache_sizes detected;
    uint32_t want_l1, want_l2;
  } cases[] = {
      {0, 0, {48, 1024}, 64, 1024},      // rounded like a given size
      {24, 0, {48, 1024}, 32, 1024},     // -l wins
      {0, 300, {48, 1024}, 64, 512},     // -L wins
      {0, 0, {0, 0}, 16, 256},           // nothing detected: the fixed defaults
      {0, 0, {32, 0}, 32, 256},
      {0, 0, {4096, 65536}, 1024, 8192}, // capped
  };
  verbose_opt = 0;
  for (const auto &c : cases) {
    set_cache_sizes(c.l1, c.l2, c.detected);
    EXPECT_EQ(L1_cache_size, c.want_l1) << c.l1 << " " << c.detected.l1_kb;
    EXPECT_EQ(L2_cache_size, c.want_l2) << c.l2 << " " << c.detected.l2_kb;
  }
}

TEST(CacheSizes, VerboseNamesWhereEachSizeCameFrom) {
  verbose_opt = 1;
  testing::internal::CaptureStdout();
  set_cache_sizes(24, 0);
  set_cache_sizes(0, 100);
  std::string out = testing::internal::GetCapturedStdout();
  verbose_opt = 0;
  EXPECT_EQ(out,
            "L1 data cache 32Kb (supplied), L2 cache 256Kb (default).\n"
            "L1 data cache 16Kb (default), L2 cache 128Kb (supplied).\n");
}

TEST(DetectNeon, TheKernelsAnswerFirstThenFeaturesWhereAsimdMeansNeon) {
  const unsigned long vfp = 1UL << 6, vfpv3 = 1UL << 13;  // other AT_HWCAP bits of 32-bit ARM
  struct {
    unsigned long hwcap;
    const char *file;
    int neon;
  } cases[] = {
      {0, "cpuinfo-armv7.txt", 1},
      {0, "cpuinfo-tegra2.txt", 0},  // Cortex-A9 without NEON: "vfpv3d16"
      {0, "cpuinfo-arm64.txt", 1},   // an arm64 kernel's names for a 32-bit process: "fp asimd ..."
      {0, "cpuinfo-x86.txt", 0},
      {vfp | vfpv3 | arm_hwcap_neon, "cpuinfo-tegra2.txt", 1},  // the kernel's answer decides
      {vfp | vfpv3, "cpuinfo-armv7.txt", 0},
      {vfp | vfpv3, "cpuinfo-arm64.txt", 0},
      {arm_hwcap_neon, "no-such-cpuinfo.txt", 1},
      {0, "no-such-cpuinfo.txt", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(detect_neon_with(c.hwcap, fixture(c.file).c_str()), c.neon) << c.file << " hwcap " << c.hwcap;
}

// No AVX2 anywhere but on x86-64, and there exactly where /proc/cpuinfo lists both avx2 and fma.
TEST(DetectAvx2Fma, AgreesWithTheProcessorFlags) {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  bool avx2 = false, fma = false;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line);
    for (std::string w; words >> w;) avx2 |= w == "avx2", fma |= w == "fma";
    break;
  }
#if defined(__x86_64__)
  EXPECT_EQ(detect_avx2_fma(), avx2 && fma ? 1 : 0);
#else
  (void)avx2, (void)fma;
  EXPECT_EQ(detect_avx2_fma(), 0);
#endif
}
