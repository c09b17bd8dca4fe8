// Bitmaps of 32-bit words with an all-ones stop word after the last data word, so that the set-bit
// scans need no length: they always stop, at the latest in the stop word.
#include "support/bitmap.h"

#include <cstdlib>
#include <cstring>

#include "support/alloc.h"
#include "support/output.h"

namespace {

// Widened before adding 31, so that counts close to 2^32 do not wrap: 4294967295 bits give
// 134217728 words. Zero bits give no data words, leaving just the stop word.
uint64_t data_words(uint32_t bits) { return (static_cast<uint64_t>(bits) + 31) / 32; }

void clear_and_mark(uint32_t *bitmap, uint64_t words) {
  memset(bitmap, 0, words * sizeof(uint32_t));
  bitmap[words] = ~0u;
}

}  // namespace

uint32_t *bitmap_alloc(uint32_t bits) {
  uint64_t words = data_words(bits);
  auto *bitmap = static_cast<uint32_t *>(safe_malloc((words + 1) * sizeof(uint32_t)));
  clear_and_mark(bitmap, words);
  return bitmap;
}

uint32_t *alloc_bitmap(uint32_t bits, const char *what) {
  uint64_t words = data_words(bits);
  auto *bitmap = static_cast<uint32_t *>(malloc((words + 1) * sizeof(uint32_t)));
  if (bitmap == nullptr) {
    // This return is why malloc is called directly: safe_malloc would end the program before the
    // caller could handle the failure.
    if (what == nullptr) return nullptr;
    error("Failed to allocate %u Kb for %s.", static_cast<uint32_t>((4 * words + 4) / 1024), what);
  }
  clear_and_mark(bitmap, words);
  return bitmap;
}

void bitmap_set_range(uint32_t *bitmap, uint32_t first, uint32_t last) {
  if (first > last) return;
  uint32_t w0 = first / 32, w1 = last / 32;
  // head keeps the bits from first upwards and tail those up to last. For 5..9 both fall in word
  // 0, and head & tail is 0x3E0.
  uint32_t head = ~0u << (first % 32);
  uint32_t tail = ~0u >> (31 - last % 32);
  if (w0 == w1) {
    bitmap[w0] |= head & tail;
    return;
  }
  bitmap[w0] |= head;
  for (uint32_t w = w0 + 1; w < w1; w++) bitmap[w] = ~0u;
  bitmap[w1] |= tail;
}

uint32_t bitmap_next_set(const uint32_t *bitmap, uint32_t i) {
  uint32_t w = i / 32;
  // Bits below i are masked off in the first word only. i may lie in the stop word but not beyond
  // it. An empty 40-bit map has its stop word at index 2, so a scan from 0 returns 64, not 40.
  uint32_t word = bitmap[w] & (~0u << (i % 32));
  while (word == 0) word = bitmap[++w];
  return w * 32 + static_cast<uint32_t>(__builtin_ctz(word));
}

uint32_t bitmap_first_set(const uint32_t *bitmap) { return bitmap_next_set(bitmap, 0); }
