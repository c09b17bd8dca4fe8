#include "support/alloc.h"

#include <cstdlib>
#include <cstring>

#include "support/output.h"

void *safe_malloc(size_t size) {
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
  if (size == 0) size = alignment;
  if (posix_memalign(&block, alignment, size) != 0 || block == nullptr) error("memalign failed.");
  return block;
}

void safe_free(void *block) { free(block); }

size_t vector_padded_length(size_t count) { return (count + 7) / 8 * 8 + 8; }

uint64_t *alloc_vector_u64(size_t count) {
  size_t n = vector_padded_length(count);
  if (n > SIZE_MAX / sizeof(uint64_t)) error("memalign failed.");
  auto *v = static_cast<uint64_t *>(safe_memalign(64, n * sizeof(uint64_t)));
  memset(v, 0, n * sizeof(uint64_t));
  return v;
}
