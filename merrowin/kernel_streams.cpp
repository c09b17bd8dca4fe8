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
  // Bit by bit across the values, so that their multiplications are independent of each other.
  for (uint32_t k = 0; k < count; k++) X[k] = 1;
  for (int bit = 0; bit < bits; bit++)
    for (uint32_t k = 0; k < count; k++)
      if ((exponents[list][index[k]] >> bit) & 1) X[k] = mulmod64(X[k], squares[bit]);
  if (list == 1)
    for (uint32_t k = 0; k < count; k++) X[k] = p - X[k];
}
