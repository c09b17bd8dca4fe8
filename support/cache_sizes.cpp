// Cache-size detection: cpuid's deterministic cache parameters on x86-64, Linux's sysfs description elsewhere
// (and where cpuid gives nothing).
#include "support/cache_sizes.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

// The first line of a small text file, without its line end; empty when it cannot be read.
std::string first_line(const std::string &path) {
  FILE *f = fopen(path.c_str(), "r");
  if (f == nullptr) return {};
  char buf[64];
  std::string line = fgets(buf, sizeof buf, f) != nullptr ? buf : "";
  fclose(f);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// "48K", "1024K", "2M" or a plain byte count, in Kb; 0 when malformed.
uint32_t size_kb(const std::string &text) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
  char *end = nullptr;
  unsigned long long v = strtoull(text.c_str(), &end, 10);
  unsigned long long kb;
  if (strcmp(end, "K") == 0)
    kb = v;
  else if (strcmp(end, "M") == 0)
    kb = v * 1024;
  else if (*end == '\0')
    kb = v / 1024;
  else
    return 0;
  return kb > UINT32_MAX ? 0 : static_cast<uint32_t>(kb);
}

// Keeps the first size found for each level: the sizes of data and unified caches of levels 1 and 2.
void note_cache(cache_sizes &c, unsigned level, bool data, uint32_t kb) {
  if (!data || kb == 0) return;
  if (level == 1 && c.l1_kb == 0) c.l1_kb = kb;
  if (level == 2 && c.l2_kb == 0) c.l2_kb = kb;
}

#if defined(__x86_64__)
// Leaf 4 (Intel) and leaf 0x8000001D (AMD) share one layout: subleaf i describes cache i, type 0 ends the list.
void cpuid_caches(unsigned leaf, cache_sizes &c) {
  if (static_cast<unsigned>(__get_cpuid_max(leaf & 0x80000000u, nullptr)) < leaf) return;
  for (unsigned i = 0; i < 16; i++) {
    unsigned a, b, cx, d;
    __cpuid_count(leaf, i, a, b, cx, d);
    const unsigned type = a & 31, level = (a >> 5) & 7;
    if (type == 0) break;
    const uint64_t bytes = uint64_t{(b >> 22) + 1} * (((b >> 12) & 0x3FF) + 1) * ((b & 0xFFF) + 1) * (uint64_t{cx} + 1);
    note_cache(c, level, type == 1 || type == 3, static_cast<uint32_t>(bytes / 1024));
  }
}
#endif

}  // namespace

cache_sizes cache_sizes_from_sysfs(const char *dir) {
  cache_sizes c = {0, 0};
  DIR *d = opendir(dir);
  if (d == nullptr) return c;
  while (const dirent *e = readdir(d)) {
    if (strncmp(e->d_name, "index", 5) != 0) continue;
    const std::string base = std::string(dir) + "/" + e->d_name + "/";
    const std::string level = first_line(base + "level"), type = first_line(base + "type");
    if (level != "1" && level != "2") continue;
    note_cache(c, level == "1" ? 1 : 2, type == "Data" || type == "Unified", size_kb(first_line(base + "size")));
  }
  closedir(d);
  return c;
}

cache_sizes cache_sizes_from_cpuid() {
  cache_sizes c = {0, 0};
#if defined(__x86_64__)
  cpuid_caches(4, c);
  if (c.l1_kb == 0 && c.l2_kb == 0) cpuid_caches(0x8000001Du, c);
#endif
  return c;
}

cache_sizes detect_cache_sizes() {
  cache_sizes c = cache_sizes_from_cpuid();
  if (c.l1_kb == 0 || c.l2_kb == 0) {
    const cache_sizes s = cache_sizes_from_sysfs("/sys/devices/system/cpu/cpu0/cache");
    if (c.l1_kb == 0) c.l1_kb = s.l1_kb;
    if (c.l2_kb == 0) c.l2_kb = s.l2_kb;
  }
  return c;
}
