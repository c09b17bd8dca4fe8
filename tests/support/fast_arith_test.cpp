// The fast path's choice of arithmetic: the names QUORVEL_ARITH takes, the default per processor, and the
// AVX2 detection against the processor's own flags in /proc/cpuinfo (no AVX2 anywhere but x86-64).
#include "support/fast_arith.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/cpu_x86.h"

TEST(FastArith, NamedLevelsAndTheDefault) {
  struct {
    const char *name;
    int have_avx2, level;
  } cases[] = {
      {"portable", 1, arith_portable}, {"int128", 1, arith_int128}, {"fma", 0, arith_fma},
      {"avx2", 1, arith_avx2},         {"avx2", 0, -2},             {"AVX2", 1, -1},
      {"sse", 1, -1},                  {" fma", 1, -1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(choose_fast_arith(c.name, c.have_avx2), c.level) << c.name << " " << c.have_avx2;
    if (c.level >= 0) {
      EXPECT_STREQ(fast_arith_name(c.level), c.name);
    }
  }
#if defined(__x86_64__)
  EXPECT_EQ(choose_fast_arith(nullptr, 1), arith_avx2);
  EXPECT_EQ(choose_fast_arith("", 0), arith_int128);
#else
  EXPECT_EQ(choose_fast_arith(nullptr, 0), arith_portable);
#endif
}

TEST(FastArith, DetectionAgreesWithTheProcessorFlags) {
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
