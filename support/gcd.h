// Greatest common divisor of two 32-bit numbers by Euclid's remainders; gcd32(a, 0) = a.
#pragma once
#include <cstdint>

inline uint32_t gcd32(uint32_t a, uint32_t b) {
  while (b != 0) {
    uint32_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}
