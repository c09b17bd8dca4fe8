// The start values of the stream walks (see kernel_streams.h).
#include "merrowin/kernel_streams.h"

#include "support/mod64.h"

void start_values(int list, const uint32_t *index, uint32_t count, uint64_t u, uint64_t p, uint64_t *X) {
  uint32_t top = 0;
  for (uint32_t k = 0; k < count; k++)
    if (exponents[list][index[k]] > top) top = exponents[list][index[k]];
  uint64_t squares[32];  // u^(2^i)
  squares[0] = u;
  int bits = 1;
  while (bits < 32 && (top >> bits) != 0) {
    squares[bits] = sqrmod64(squares[bits - 1]);
    bits++;
  }
  for (uint32_t k = 0; k < count; k++) {
    uint32_t n = exponents[list][index[k]];
    uint64_t x = 1;
    for (; n != 0; n &= n - 1) x = mulmod64(x, squares[__builtin_ctz(n)]);
    X[k] = list == 1 ? p - x : x;
  }
}
