// A term equal to p, against the exact value of the term: for terms k*b^n+c of small and large k, b, n and
// c, p equal to the term is recognised and p two away from it, or the neighbouring terms, are not.
#include "support/term_is_p.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// k*b^n + c when it lies in (2, 2^63), else 0.
uint64_t term_value(uint64_t k, uint32_t b, uint64_t n, int64_t c) {
  uint64_t v = k;
  for (uint64_t i = 0; i < n; i++)
    if (__builtin_mul_overflow(v, uint64_t{b}, &v)) return 0;
  if (c < 0 && v <= static_cast<uint64_t>(-c) + 2) return 0;
  v += static_cast<uint64_t>(c);
  return v > 2 && v < (uint64_t(1) << 63) ? v : 0;
}

TEST(TermIsP, ExactlyTheTermsValue) {
  const uint64_t ks[] = {1, 2, 3, 5, 1000003, 4294967295u};
  const uint32_t bs[] = {2, 3, 10, 65537, 4294967295u};
  const int64_t cs[] = {1, -1, 5, -5, 2147483647, -2147483648LL};
  int recognised = 0;
  for (uint64_t k : ks)
    for (uint32_t b : bs)
      for (int64_t c : cs)
        for (uint64_t n = 0; n <= 64; n++) {
          const uint64_t v = term_value(k, b, n, c);
          if (v == 0) continue;
          SCOPED_TRACE(testing::Message() << k << "*" << b << "^" << n << (c > 0 ? "+" : "") << c);
          EXPECT_TRUE(term_is_p(k, b, n, c, v));
          recognised++;
          EXPECT_FALSE(term_is_p(k, b, n, c, v + 2));
          EXPECT_FALSE(term_is_p(k, b, n, c, v - 2));
          // The neighbouring terms, where they are other numbers.
          const bool next_n = term_value(k, b, n + 1, c) != v, last_n = n > 0 && term_value(k, b, n - 1, c) != v;
          const bool next_k = term_value(k + 1, b, n, c) != v;
          EXPECT_FALSE(next_n && term_is_p(k, b, n + 1, c, v));
          EXPECT_FALSE(last_n && term_is_p(k, b, n - 1, c, v));
          EXPECT_FALSE(next_k && term_is_p(k + 1, b, n, c, v));
        }
  EXPECT_GT(recognised, 500);
}

// A constant at or above p leaves no room for k*b^n >= 1; exponents of 64 and more give terms above p.
TEST(TermIsP, EdgesOfTheArguments) {
  EXPECT_FALSE(term_is_p(1, 2, 0, 7, 7));
  EXPECT_TRUE(term_is_p(1, 2, 0, 6, 7));
  EXPECT_FALSE(term_is_p(1, 2, 64, -1, UINT64_MAX));
  EXPECT_TRUE(term_is_p(1, 2, 63, -1, (uint64_t(1) << 63) - 1));
  EXPECT_FALSE(term_is_p(0, 2, 3, 1, 1));
}

}  // namespace
