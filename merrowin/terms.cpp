// The term lists of merrowin: the filter of the terms read, and the tables built once at start-up (sorted
// exponents with dummy entries in wide gaps, gap indices, eliminated-term bitmaps). Sizes are computed in
// 64 bits, and the entry limit and the memory the tables will take are checked before anything is
// allocated: a few bytes of input (four exponents far apart and a small -d) can ask for billions of dummy
// terms, which must end with a message, not in gigabytes of growth, a short allocation on a 32-bit processor
// or the system's out-of-memory killer.
#include "merrowin/terms.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "merrowin/options.h"
#include "support/alloc.h"
#include "support/bitmap.h"
#include "support/cpu.h"
#include "support/gcd.h"
#include "support/output.h"
#include "support/settings.h"

uint32_t *N[2];
uint32_t ncount[2];
uint32_t tcount[2];
uint32_t *G[2];
uint32_t gmul;
uint32_t gmax;
uint32_t *eliminated[2];

namespace {

constexpr uint32_t list_growth = 4096;
uint32_t capacity[2];

// An array of count 32-bit entries, or the end of the program when that cannot be had.
uint32_t *resize_u32(uint32_t *block, uint64_t count) {
  uint64_t bytes = count * sizeof(uint32_t);
  if (bytes > SIZE_MAX) error("Failed to allocate %llu Kb for %s.", static_cast<unsigned long long>(bytes / 1024), "terms");
  return static_cast<uint32_t *>(safe_realloc(block, static_cast<size_t>(bytes)));
}

[[noreturn]] void too_many(int list, uint64_t entries) {
  error("Sieve has %llu `%+d' terms, maximum is %u", static_cast<unsigned long long>(entries), list_sign[list],
        max_list_entries);
}

// The memory this process can have: the physical memory, lowered by its address-space and data limits and
// by what a pointer can address.
uint64_t memory_available() {
  uint64_t limit = SIZE_MAX;
  long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0)
    limit = std::min(limit, static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size));
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit r;
    if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
      limit = std::min(limit, static_cast<uint64_t>(r.rlim_cur));
  }
  return limit;
}

// Bytes of one list's tables with `entries` entries: exponents, gap indices and the eliminated bitmap.
uint64_t list_bytes(uint64_t entries) {
  return entries * sizeof(uint32_t) + (entries - 1) * sizeof(uint32_t) + ((entries + 31) / 32 + 1) * sizeof(uint32_t);
}

// Number of dummies a gap g needs below threshold D.
uint32_t dummies_for(uint32_t g, uint32_t D) { return g > D ? (g - 1) / D : 0; }

// Spreads list i in place from the top, putting the dummy entries into the gaps wider than D.
void spread(int i, uint32_t count, uint32_t D) {
  uint32_t *n = N[i];
  uint32_t to = tcount[i];
  for (uint32_t j = count - 1; j > 0; j--) {
    uint32_t h = n[j], g = h - n[j - 1];
    n[--to] = h;
    uint32_t m = dummies_for(g, D);
    if (m == 0) continue;
    uint32_t s = g / (m + 1);
    s -= s % gmul;
    for (uint32_t k = 1; k <= m; k++) {
      n[--to] = h - k * s;
      bitmap_set(eliminated[i], to);
    }
  }
  // The lowest exponent keeps index 0.
}

}  // namespace

void add_term(uint32_t n, int32_t c) {
  if (n < n_min || n > n_max) return;
  int i = c > 0 ? 1 : 0;
  if (!cw_opt[i]) return;
  if (ncount[i] == max_list_entries) too_many(i, uint64_t{ncount[i]} + 1);
  if (ncount[i] == capacity[i]) {
    uint64_t grown = std::min<uint64_t>(uint64_t{capacity[i]} + list_growth, max_list_entries);
    N[i] = resize_u32(N[i], grown);
    capacity[i] = static_cast<uint32_t>(grown);
  }
  N[i][ncount[i]++] = n;
}

void set_list_length(int list, uint32_t count) { ncount[list] = count; }

uint32_t dummy_threshold() {
  uint64_t T;
  if (dummy_opt > 0) {
    T = std::max(dummy_opt, gmul);
  } else {
    uint64_t widest = 0;
    for (int i = 0; i < 2; i++) {
      if (ncount[i] == 0) continue;
      double spread = (N[i][ncount[i] - 1] - N[i][0]) * 6.0 / ncount[i];
      widest = std::max(widest, static_cast<uint64_t>(spread));
    }
    T = std::min(widest, uint64_t{L1_cache_size} * gmul * 128);
  }
  return static_cast<uint32_t>(T - T % gmul);
}

void sort_term_lists() {
  if (ncount[0] == 0 && ncount[1] == 0) error("Empty sieve.");
  n_min = UINT32_MAX;
  n_max = 0;
  gmul = 0;
  gmax = 0;
  for (int i = 0; i < 2; i++) {
    uint32_t count = ncount[i];
    if (count == 0) continue;
    if (count < 4) error("Sieve contains %u `%+d' terms, at least %d are needed.", count, list_sign[i], 4);
    std::sort(N[i], N[i] + count);
    for (uint32_t j = 1; j < count; j++) {
      if (N[i][j] == N[i][j - 1]) error("Duplicate term in input: %s", term_name(N[i][j], list_sign[i]));
      gmul = gcd32(gmul, N[i][j] - N[i][j - 1]);
    }
    n_min = std::min(n_min, N[i][0]);
    n_max = std::max(n_max, N[i][count - 1]);
  }
}

void build_term_tables() {
  uint32_t D = dummy_threshold();
  uint64_t dummies[2] = {0, 0};
  uint64_t bytes = 0;
  for (int i = 0; i < 2; i++) {
    uint32_t count = ncount[i];
    if (count == 0) continue;
    if (D > gmul)
      for (uint32_t j = 1; j < count; j++) dummies[i] += dummies_for(N[i][j] - N[i][j - 1], D);
    uint64_t entries = count + dummies[i];
    if (entries > max_list_entries) too_many(i, entries);
    bytes += list_bytes(entries);
  }
  uint64_t available = memory_available();
  if (bytes > available)
    error("Sieve needs %llu Kb for %llu terms and dummy terms, more than the %llu Kb of memory available.",
          static_cast<unsigned long long>(bytes / 1024),
          static_cast<unsigned long long>(total_terms() + dummies[0] + dummies[1]),
          static_cast<unsigned long long>(available / 1024));

  for (int i = 0; i < 2; i++) {
    uint32_t count = ncount[i];
    tcount[i] = 0;
    if (count == 0) continue;
    uint64_t entries = count + dummies[i];
    tcount[i] = static_cast<uint32_t>(entries);
    eliminated[i] = alloc_bitmap(tcount[i], "eliminated terms");
    N[i] = resize_u32(N[i], entries);
    capacity[i] = tcount[i];
    if (dummies[i] > 0) spread(i, count, D);

    G[i] = resize_u32(nullptr, entries - 1);
    for (uint32_t j = 0; j + 1 < tcount[i]; j++) {
      G[i][j] = (N[i][j + 1] - N[i][j]) / gmul - 1;
      gmax = std::max(gmax, G[i][j]);
    }
  }
  uint64_t added = dummies[0] + dummies[1];
  if (verbose_opt >= 1 && added > 0)
    report(1, "Added %llu dummy term%s to fill gaps greater than %u between exponents.",
           static_cast<unsigned long long>(added), added == 1 ? "" : "s", D);
}

const char *term_name(uint32_t n, int32_t c) {
  static char text[64];
  snprintf(text, sizeof text, "%u*%u^%u%+d", n, b_term, n, c);
  return text;
}

const char *sign_text() {
  if (ncount[0] == 0) return "+1";
  if (ncount[1] == 0) return "-1";
  return "+/-1";
}

uint32_t total_terms() { return ncount[0] + ncount[1]; }

void free_term_tables() {
  for (int i = 0; i < 2; i++) {
    safe_free(N[i]);
    safe_free(G[i]);
    safe_free(eliminated[i]);
    N[i] = G[i] = eliminated[i] = nullptr;
    ncount[i] = tcount[i] = capacity[i] = 0;
  }
  gmul = gmax = 0;
}
