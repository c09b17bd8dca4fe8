// A term equal to p: p - c must be k times exactly n factors b.
#include "support/term_is_p.h"

bool term_is_p(uint64_t k, uint32_t b, uint64_t n, int64_t c, uint64_t p) {
  if (n > 63 || k == 0 || b < 2) return false;
  if (c >= 0 && static_cast<uint64_t>(c) >= p) return false;
  uint64_t q = p - static_cast<uint64_t>(c);  // modulo 2^64 this is p + |c| for c < 0
  if (q % k != 0) return false;
  q /= k;
  for (uint64_t i = 0; i < n; i++) {
    if (q % b != 0) return false;
    q /= b;
  }
  return q == 1;
}
