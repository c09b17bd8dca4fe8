// Bitmaps: layout, range setting, the stop-word scans, and merrowin's allocation with its message.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "support/alloc.h"
#include "support/bitmap.h"

namespace {

// The set bits below bits, found by the scans.
std::vector<uint32_t> scan(const uint32_t *bitmap, uint32_t bits) {
  std::vector<uint32_t> found;
  for (uint32_t i = bitmap_first_set(bitmap); i < bits; i = bitmap_next_set(bitmap, i + 1)) found.push_back(i);
  return found;
}

}  // namespace

TEST(Bitmap, AllocationIsZeroedWithAllOnesStopWord) {
  for (uint32_t bits : {0u, 1u, 31u, 32u, 33u, 1000u}) {
    uint32_t *b = bitmap_alloc(bits);
    uint32_t words = (bits + 31) / 32;
    for (uint32_t w = 0; w < words; w++) EXPECT_EQ(b[w], 0u) << bits;
    EXPECT_EQ(b[words], ~0u) << bits;
    // An empty bitmap's scan ends in the stop word, at or past its size.
    EXPECT_GE(bitmap_first_set(b), bits);
    safe_free(b);
  }
}

TEST(Bitmap, SetRangeSetsExactlyTheInclusiveRange) {
  struct case_t {
    uint32_t first, last;
  };
  const case_t cases[] = {{0, 0}, {5, 5}, {3, 30}, {0, 31}, {31, 32}, {7, 95}, {32, 63}, {10, 199}, {64, 64}};
  for (const auto &c : cases) {
    uint32_t *b = bitmap_alloc(200);
    bitmap_set_range(b, c.first, c.last);
    for (uint32_t i = 0; i < 224; i++)
      EXPECT_EQ(bitmap_test(b, i), i >= c.first && i <= c.last) << c.first << ".." << c.last << " bit " << i;
    safe_free(b);
  }
}

TEST(Bitmap, ScansFindEverySetBitInOrder) {
  uint32_t *b = bitmap_alloc(300);
  const std::vector<uint32_t> set = {0, 1, 31, 32, 63, 64, 100, 255, 256, 299};
  for (uint32_t i : set) bitmap_set(b, i);
  EXPECT_EQ(scan(b, 300), set);
  EXPECT_EQ(bitmap_next_set(b, 65), 100u);
  EXPECT_EQ(bitmap_next_set(b, 100), 100u);
  EXPECT_GE(bitmap_next_set(b, 300), 300u);
  bitmap_clear(b, 0);
  EXPECT_EQ(bitmap_first_set(b), 1u);
  safe_free(b);
}

TEST(Bitmap, MerrowinAllocationLooksLikeTheOther) {
  uint32_t *b = alloc_bitmap(70, "terms");
  EXPECT_EQ(b[0] | b[1] | b[2], 0u);
  EXPECT_EQ(b[3], ~0u);
  safe_free(b);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__arm__)
// Out of memory is forced with an address-space limit, which the sanitizers and qemu-arm do not honour.
TEST(BitmapDeathTest, MerrowinAllocationFailureNamesSizeAndUse) {
  auto starve = [] {
    struct rlimit limit = {256u << 20, 256u << 20};
    setrlimit(RLIMIT_AS, &limit);
  };
  // 4e9 bits: 125000000 words, (4 * words + 4) / 1024 Kb.
  EXPECT_EXIT(
      {
        starve();
        dup2(2, 1);
        alloc_bitmap(4000000000u, "Sieve of Eratosthenes bitmap");
      },
      testing::ExitedWithCode(1), "ERROR: Failed to allocate 488281 Kb for Sieve of Eratosthenes bitmap\\.");
  EXPECT_EXIT(
      {
        starve();
        _exit(alloc_bitmap(4000000000u, nullptr) == nullptr ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}
#endif
