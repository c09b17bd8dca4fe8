// Bitmaps: arrays of 32-bit words, bit i in word i/32 at position i%32. An allocation for n bits has
// (n+31)/32 zeroed words and one more word with every bit set, which stops the set-bit scans, so a
// scan always returns an index; an index at or past the bitmap's size means "none".
#pragma once
#include <cstdint>

// Words of an allocation for bits bits: the data words and the stop word.
constexpr uint64_t bitmap_words(uint64_t bits) { return (bits + 31) / 32 + 1; }

uint32_t *bitmap_alloc(uint32_t bits);
void bitmap_set_range(uint32_t *bitmap, uint32_t first, uint32_t last);  // first..last inclusive
uint32_t bitmap_first_set(const uint32_t *bitmap);
uint32_t bitmap_next_set(const uint32_t *bitmap, uint32_t i);  // lowest set bit at or after i

inline bool bitmap_test(const uint32_t *bitmap, uint32_t i) { return (bitmap[i / 32] >> (i % 32)) & 1u; }
inline void bitmap_set(uint32_t *bitmap, uint32_t i) { bitmap[i / 32] |= 1u << (i % 32); }
inline void bitmap_clear(uint32_t *bitmap, uint32_t i) { bitmap[i / 32] &= ~(1u << (i % 32)); }

// The allocation that names what it is for: as bitmap_alloc, but when memory runs out it ends the program
// with "Failed to allocate %u Kb for %s." naming what (or returns none when what is none).
uint32_t *alloc_bitmap(uint32_t bits, const char *what);
