// Cache-size detection: the reader of Linux's cache directory on directories laid out like those of several
// processors, and cpuid's answer against this machine's own directory.
#include "support/cache_sizes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/run_program.h"

namespace {

struct cache_entry {
  const char *index, *level, *type, *size;  // null: that file is missing
};

// A cache directory with one indexN subdirectory per entry.
void write_cache_dir(const temp_dir &dir, const std::vector<cache_entry> &entries) {
  for (const auto &e : entries) {
    mkdir(dir.file(e.index).c_str(), 0755);
    const std::string base = std::string(e.index) + "/";
    if (e.level) dir.write(base + "level", std::string(e.level) + "\n");
    if (e.type) dir.write(base + "type", std::string(e.type) + "\n");
    if (e.size) dir.write(base + "size", std::string(e.size) + "\n");
  }
}

}  // namespace

TEST(CacheSizesFromSysfs, DataAndUnifiedCachesOfLevelsOneAndTwo) {
  struct {
    const char *name;
    std::vector<cache_entry> entries;
    uint32_t l1, l2;
  } cases[] = {
      {"x86-64 with L3",
       {{"index0", "1", "Data", "48K"}, {"index1", "1", "Instruction", "32K"}, {"index2", "2", "Unified", "1024K"},
        {"index3", "3", "Unified", "32768K"}},
       48, 1024},
      {"Cortex-A15",
       {{"index0", "1", "Data", "32K"}, {"index1", "1", "Instruction", "32K"}, {"index2", "2", "Unified", "2048K"}},
       32, 2048},
      // The instruction cache listed first and larger must not pass for the data cache.
      {"instruction first", {{"index0", "1", "Instruction", "64K"}, {"index1", "1", "Data", "16K"}}, 16, 0},
      {"sizes in M and in bytes", {{"index0", "1", "Data", "32768"}, {"index1", "2", "Unified", "2M"}}, 32, 2048},
      {"level one unified", {{"index0", "1", "Unified", "8K"}}, 8, 0},
      {"no cache directories", {}, 0, 0},
      {"files missing",
       {{"index0", nullptr, "Data", "32K"}, {"index1", "1", nullptr, "32K"}, {"index2", "2", "Unified", nullptr}},
       0, 0},
      {"malformed sizes", {{"index0", "1", "Data", "32Kb"}, {"index1", "2", "Unified", "K"}}, 0, 0},
  };
  for (const auto &c : cases) {
    temp_dir dir;
    write_cache_dir(dir, c.entries);
    dir.write("uevent", "");  // other entries of the directory are not caches
    const cache_sizes got = cache_sizes_from_sysfs(dir.path().c_str());
    EXPECT_EQ(got.l1_kb, c.l1) << c.name;
    EXPECT_EQ(got.l2_kb, c.l2) << c.name;
  }
  const cache_sizes none = cache_sizes_from_sysfs("/no/such/directory");
  EXPECT_EQ(none.l1_kb, 0u);
  EXPECT_EQ(none.l2_kb, 0u);
}

TEST(CacheSizesFromCpuid, AgreesWithTheSystemsDescription) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "cpuid is read on x86-64 only";
#else
  const cache_sizes sys = cache_sizes_from_sysfs("/sys/devices/system/cpu/cpu0/cache");
  if (sys.l1_kb == 0 || sys.l2_kb == 0) GTEST_SKIP() << "this system does not describe its caches";
  const cache_sizes got = cache_sizes_from_cpuid();
  EXPECT_EQ(got.l1_kb, sys.l1_kb);
  EXPECT_EQ(got.l2_kb, sys.l2_kb);
  const cache_sizes detected = detect_cache_sizes();
  EXPECT_EQ(detected.l1_kb, sys.l1_kb);
  EXPECT_EQ(detected.l2_kb, sys.l2_kb);
#endif
}
