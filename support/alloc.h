// Allocation that cannot come back empty-handed: each helper ends the program through error() instead.
#pragma once
#include <cstddef>
#include <cstdint>

void *safe_malloc(size_t size);
void *safe_realloc(void *block, size_t size);
void *safe_memalign(size_t alignment, size_t size);
void safe_free(void *block);

// The same for sizes computed in 64 bits, so that a table too big for a 32-bit address space ends the
// program instead of wrapping. With what, every failure ends with "Failed to allocate %llu Kb for %s." naming
// what; without, with the message of the helper above.
// count entries of size bytes each, reallocated from block (none: a new block).
void *safe_realloc_array(void *block, uint64_t count, uint64_t size, const char *what = nullptr);
// bytes, 64-byte aligned.
void *safe_aligned_alloc(uint64_t bytes, const char *what = nullptr);

// For the arrays that the vector loops walk: count 64-bit entries, 64-byte aligned, zeroed, with room
// for whole groups of eight past the logical end (count rounded up to a multiple of 8, plus 8 more).
uint64_t *alloc_vector_u64(size_t count);
// The padded length alloc_vector_u64 reserves for count entries.
size_t vector_padded_length(size_t count);
