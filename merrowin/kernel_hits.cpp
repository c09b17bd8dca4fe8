// The hits of the current prime (see kernel_hits.h).
#include "merrowin/kernel_hits.h"

#include <algorithm>

#include "merrowin/factors.h"
#include "support/alloc.h"

namespace {
// Gathers one prime's hits in a growing array, which is sorted, reported and emptied per prime but
// keeps its memory until free_hits.
struct hit {
  int list;
  uint32_t index;
};
hit *hits;
uint32_t hit_count, hit_room;
}  // namespace

void add_hit(int list, uint32_t index) {
  if (hit_count == hit_room) {
    // Zero room equals zero count, so the first hit allocates 16 entries; the 17th doubles that to
    // 32.
    hit_room = hit_room == 0 ? 16 : 2 * hit_room;
    hits = static_cast<hit *>(safe_realloc(hits, hit_room * sizeof(hit)));
  }
  hits[hit_count++] = hit{list, index};
}

void report_hits(uint64_t p) {
  if (hit_count == 0) return;
  std::sort(hits, hits + hit_count,
            [](const hit &a, const hit &b) { return a.list != b.list ? a.list < b.list : a.index < b.index; });
  for (uint32_t k = 0; k < hit_count; k++) report_factor(hits[k].list, hits[k].index, p);
  hit_count = 0;
}

void free_hits() {
  safe_free(hits);
  hits = nullptr;
  // Room must return to zero with the pointer, or the next add_hit would write through null.
  hit_count = hit_room = 0;
}
