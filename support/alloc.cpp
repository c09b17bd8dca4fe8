// Allocation that cannot come back empty-handed (support/alloc.h).
#include "support/alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/output.h"

void *safe_malloc(size_t size) {
  // Zero becomes one byte because malloc(0) may return null, which the next line would take for a
  // failure.
  void *block = malloc(size == 0 ? 1 : size);
  if (block == nullptr) error("malloc failed.");
  return block;
}

void *safe_realloc(void *block, size_t size) {
  void *moved = realloc(block, size == 0 ? 1 : size);
  if (moved == nullptr) error("realloc failed.");
  return moved;
}

void *safe_memalign(size_t alignment, size_t size) {
  void *block = nullptr;
  // A zero size becomes one alignment unit, so the block has an address of its own.
  if (size == 0) size = alignment;
  // posix_memalign reports failure by its return value. An alignment that is not a power of two
  // and a multiple of sizeof(void *) ends here too, not only lack of memory.
  if (posix_memalign(&block, alignment, size) != 0 || block == nullptr) error("memalign failed.");
  return block;
}

void safe_free(void *block) { free(block); }

namespace {
[[noreturn]] void failed(uint64_t bytes, const char *what, const char *plain) {
  if (what == nullptr) error("%s", plain);
  error("Failed to allocate %llu Kb for %s.", static_cast<unsigned long long>(bytes / 1024), what);
}
}  // namespace

void *safe_realloc_array(void *block, uint64_t count, uint64_t size, const char *what) {
  // Dividing first detects an overflow that the product itself would hide. There is no true byte
  // count to report then, so UINT64_MAX stands in and the message shows 18014398509481983 Kb.
  if (size != 0 && count > UINT64_MAX / size) failed(UINT64_MAX, what, "realloc failed.");
  uint64_t bytes = count * size;
  // Matters where size_t is narrower than 64 bits: the cast below would otherwise drop high bits
  // and allocate too little.
  if (bytes > SIZE_MAX) failed(bytes, what, "realloc failed.");
  void *moved = realloc(block, bytes == 0 ? 1 : static_cast<size_t>(bytes));
  if (moved == nullptr) failed(bytes, what, "realloc failed.");
  return moved;
}

void *safe_aligned_alloc(uint64_t bytes, const char *what) {
  if (bytes > SIZE_MAX - 64) failed(bytes, what, "memalign failed.");
  if (what == nullptr) return safe_memalign(64, static_cast<size_t>(bytes));
  void *block = nullptr;
  if (posix_memalign(&block, 64, bytes == 0 ? 64 : static_cast<size_t>(bytes)) != 0 || block == nullptr)
    failed(bytes, what, "memalign failed.");
  return block;
}

// Even a full last group gets eight more entries: 0 gives 8, 1 and 8 give 16, 9 gives 24.
size_t vector_padded_length(size_t count) { return (count + 7) / 8 * 8 + 8; }

uint64_t *alloc_vector_u64(size_t count) {
  uint64_t n = vector_padded_length(count);
  auto *v = static_cast<uint64_t *>(safe_aligned_alloc(n * sizeof(uint64_t)));
  // The padding is cleared as well, so a loop that runs past count reads zeros.
  memset(v, 0, n * sizeof(uint64_t));
  return v;
}
