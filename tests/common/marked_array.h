// A vector array as the kernels allocate it (64-byte aligned, padded to whole groups), every entry set to a
// mark first, so that a test can tell which padding entries a vector routine wrote.
#pragma once
#include <cstddef>
#include <cstdint>

#include "support/alloc.h"

inline constexpr uint64_t untouched = 0x5a5a5a5a5a5a5a5aull;

struct marked_array {
  explicit marked_array(size_t count) : n(vector_padded_length(count)), a(alloc_vector_u64(count)) {
    for (size_t i = 0; i < n; ++i) a[i] = untouched;
  }
  ~marked_array() { safe_free(a); }
  marked_array(const marked_array &) = delete;
  marked_array &operator=(const marked_array &) = delete;
  size_t n;    // entries allocated, padding included
  uint64_t *a;
};
