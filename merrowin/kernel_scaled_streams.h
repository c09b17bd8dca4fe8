// The lane arithmetic of the scalar stream walks (kernel_streams.h): S streams of the scaled step of
// support/mod64.h, each a 64-bit running value moved by its table entry's Shoup multiplier and compared with
// its exponent scaled the same way (an exact 64-bit equality). With a 64x64-bit multiply (x86-64) the
// quotient's high product is one instruction, else three 32x32-bit partial products.
#pragma once
#include <cstddef>
#include <cstdint>

#include "merrowin/kernel_streams.h"
#include "merrowin/power_table.h"
#include "support/mod64.h"

namespace {

template <uint32_t S, uint32_t B>
struct scaled_lanes : scaled_records<S> {
  using typename scaled_records<S>::record;
  static constexpr uint32_t streams = S, block = B;
  struct lanes {
    uint64_t x[S];
  };
  using context = smod64_const;
  using flags = uint64_t;

  static context prepared() { return smod64_get_const(); }
  static lanes load(const uint64_t *X, const context &) {
    lanes l;
    #pragma GCC unroll 32
    for (uint32_t k = 0; k < S; k++) l.x[k] = smod64_scale(X[k]);
    return l;
  }
  static inline __attribute__((always_inline)) void step(lanes &l, const record &r, const context &m) {
    #pragma GCC unroll 32
    for (uint32_t k = 0; k < S; k++)
      l.x[k] = smod64_step_at<offsetof(table_entry, w), offsetof(table_entry, wq)>(l.x[k], m, r.t[k]);
  }
  static flags none() { return 0; }
  static flags merge(flags a, flags b) { return a | b; }
  static bool any(flags f) { return f != 0; }
  // Where registers are 32 bits wide, only the high words: a scaled value's high word holds the top 31 bits
  // of its residue, so a block is stepped again for nothing about once in 2^31 terms, and a 64-bit equality
  // per step would cost twice the instructions.
  static inline __attribute__((always_inline)) flags match(const lanes &l, const record &r) {
    flags f = 0;
    #pragma GCC unroll 32
    for (uint32_t k = 0; k < S; k++) {
      if constexpr (sizeof(void *) < sizeof(uint64_t))
        f |= static_cast<uint32_t>(l.x[k] >> 32) == static_cast<uint32_t>(r.e[k] >> 32);
      else
        f |= l.x[k] == r.e[k];
    }
    return f;
  }
  static uint32_t matches(const lanes &l, const record &r) {
    uint32_t bits = 0;
    #pragma GCC unroll 32
    for (uint32_t k = 0; k < S; k++) bits |= static_cast<uint32_t>(l.x[k] == r.e[k]) << k;
    return bits;
  }
};

}  // namespace
