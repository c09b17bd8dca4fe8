// The walk of the Cullen/Woodall kernels written once for any number of streams per list and any lane
// arithmetic: a list of t entries is cut into S streams of q = t/S entries (stream k holds entries k*q ..
// (k+1)*q - 1), one record per step holds the S exponents and the S powers that move each stream down to them,
// and all S running values move together from the top record down. Streams are independent chains, so a
// processor overlaps their steps instead of waiting for one chain's latency. The top t - S*q entries are
// walked singly first (their last step lands on the top of stream S-1); a list shorter than one record is
// walked with plain multiplications. Blocks of `block` records merge their comparisons into one flag, and a
// block with a hit is stepped again one record at a time from the values kept before it.
//
// A lane arithmetic P gives: streams, block, the types record, lanes, context and flags, and
//   set(record, k, n, entry, clz)    stream k's exponent n and its power (entry of power_table), scaled for clz
//   rescale(record, shift)           the exponents of a record for a normalisation count lower by shift
//   prepared()                       the context of the prime prepared
//   load(X, context)                 the running values from S plain residues
//   step(lanes, record, context)     every stream one record down
//   none(), merge(flags, flags), any(flags)
//   match(lanes, record)             flags that any() finds true when some stream equals its exponent (and
//                                    perhaps when none does: matches() decides)
//   matches(lanes, record)           bit k set when stream k equals its exponent
// Everything here has internal linkage, so a vector-compiled includer (*_avx2.cpp) keeps its own copy.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "merrowin/kernel_hits.h"
#include "merrowin/plain_walk.h"
#include "merrowin/power_table.h"
#include "merrowin/terms.h"
#include "support/alloc.h"
#include "support/mod64.h"

// X of entries index[0..count-1] of list (start_value each): the squarings of u are shared, so a value costs
// about one multiplication per set bit of its exponent.
void start_values(int list, const uint32_t *index, uint32_t count, uint64_t u, uint64_t p, uint64_t *X);

// One lane arithmetic's walk as a kernel drives it, for the prime prepared (modular data and power table):
// build the stream blocks for the normalisation count clz, sieve both lists (their hits to add_hit), release.
struct cw_lane_walk {
  void (*build)(int clz);
  void (*sieve)(uint64_t u, uint64_t p);
  void (*release)();
};

// The walks: eight streams of the scaled step (kernel_scalar.cpp), and the FMA walk below 2^50 as the
// portable twin (kernel_fma.cpp) and on AVX2 (kernel_fma_avx2.cpp).
extern const cw_lane_walk cw_wide_walk, cw_fma_walk, cw_avx2_walk;

namespace {

// The records of a lane arithmetic that compares 64-bit scaled exponents: S exponents and S powers a record.
template <uint32_t S>
struct scaled_records {
  struct record {
    uint64_t e[S];            // scaled exponents
    const table_entry *t[S];  // powers that move each stream from the record above down to this one
  };
  static void set(record &r, uint32_t k, uint32_t n, const table_entry *t, int clz) {
    r.e[k] = scaled_exponent(n, clz);
    r.t[k] = t;
  }
  static void rescale(record &r, int shift) {
    #pragma GCC unroll 32
    for (uint64_t &e : r.e) e >>= shift;
  }
};

template <class P>
struct stream_lists {
  typename P::record *rec[2];
  uint32_t q[2];
  int clz;  // the normalisation count the exponents are scaled for
};

template <class P>
void build_streams(stream_lists<P> &s, int clz) {
  s.clz = clz;
  for (int i = 0; i < 2; i++) {
    s.rec[i] = nullptr;
    s.q[i] = 0;
    if (ncount[i] == 0) continue;
    const uint32_t q = tcount[i] / P::streams;
    s.q[i] = q;
    if (q == 0) continue;
    auto *rec = static_cast<typename P::record *>(
        safe_aligned_alloc(uint64_t{q} * sizeof(typename P::record), "the term streams"));
    for (uint32_t j = q; j-- > 0;)
      for (uint32_t k = 0; k < P::streams; k++)
        P::set(rec[j], k, exponents[i][j + k * q], step_power(i, j + k * q), clz);
    s.rec[i] = rec;
  }
}

template <class P>
void free_streams(stream_lists<P> &s) {
  for (int i = 0; i < 2; i++) {
    free(s.rec[i]);
    s.rec[i] = nullptr;
    s.q[i] = 0;
  }
}

// The exponents rescaled for the normalisation count e (primes only grow, so e never exceeds clz).
template <class P>
void rescale_streams(stream_lists<P> &s, int e) {
  if (e == s.clz) return;
  for (int i = 0; i < 2; i++)
    for (uint32_t j = 0; j < s.q[i]; j++) P::rescale(s.rec[i][j], s.clz - e);
  s.clz = e;
}

template <class P>
inline void compare_record(int list, uint32_t j, uint32_t q, const typename P::lanes &x, const typename P::record &r) {
  for (uint32_t bits = P::matches(x, r); bits != 0; bits &= bits - 1) add_hit(list, j + __builtin_ctz(bits) * q);
}

template <class P>
void walk_streams(int list, typename P::lanes x, const typename P::record *rec, uint32_t q,
                  const typename P::context &m) {
  uint32_t j = q - 1;
  compare_record<P>(list, j, q, x, rec[j]);
  while (j >= P::block) {
    typename P::lanes y = x;
    typename P::flags f = P::none();
    #pragma GCC unroll 32
    for (uint32_t k = 1; k <= P::block; k++) {
      P::step(y, rec[j - k], m);
      f = P::merge(f, P::match(y, rec[j - k]));
    }
    if (!P::any(f)) {
      x = y;
    } else {
      #pragma GCC unroll 32
      for (uint32_t k = 1; k <= P::block; k++) {
        P::step(x, rec[j - k], m);
        compare_record<P>(list, j - k, q, x, rec[j - k]);
      }
    }
    j -= P::block;
  }
  while (j > 0) {
    j--;
    P::step(x, rec[j], m);
    compare_record<P>(list, j, q, x, rec[j]);
  }
}

// Both lists for the prime p (prepared), u = b^-1 mod p.
template <class P>
void sieve_streams(const stream_lists<P> &s, uint64_t u, uint64_t p, const typename P::context &m) {
  constexpr uint32_t S = P::streams;
  for (int i = 0; i < 2; i++) {
    if (ncount[i] == 0) continue;
    const uint32_t t = tcount[i], q = s.q[i];
    if (q == 0) {
      walk_plain(i, u, p);
      continue;
    }
    uint32_t index[S];
    for (uint32_t k = 0; k + 1 < S; k++) index[k] = (k + 1) * q - 1;
    index[S - 1] = t - 1;
    uint64_t X[S];
    start_values(i, index, S, u, p, X);
    X[S - 1] = walk_singles(i, t - 1, S * q - 1, X[S - 1]);
    walk_streams<P>(i, P::load(X, m), s.rec[i], q, m);
  }
}

// The walk of P as a cw_lane_walk: one set of stream blocks per arithmetic and includer.
template <class P>
struct lane_walk_of {
  static inline stream_lists<P> lists{};
  static void build(int clz) { build_streams(lists, clz); }
  static void sieve(uint64_t u, uint64_t p) {
    rescale_streams(lists, static_cast<int>(mod64_data.norm));
    sieve_streams(lists, u, p, P::prepared());
  }
  static void release() { free_streams(lists); }
  static constexpr cw_lane_walk walk = {build, sieve, release};
};

}  // namespace
