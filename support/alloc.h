// Allocation that cannot come back empty-handed: each helper ends the program through error() instead.
#pragma once
#include <cstddef>
#include <cstdint>

void *safe_malloc(size_t size);
void *safe_realloc(void *block, size_t size);
void *safe_memalign(size_t alignment, size_t size);
void safe_free(void *block);

// For the arrays that the vector loops walk: count 64-bit entries, 64-byte aligned, zeroed, with room
// for whole groups of eight past the logical end (count rounded up to a multiple of 8, plus 8 more).
uint64_t *alloc_vector_u64(size_t count);
// The padded length alloc_vector_u64 reserves for count entries.
size_t vector_padded_length(size_t count);
