// The candidate prime generator: a segmented Sieve of Eratosthenes over odd numbers. The odd primes up to
// sqrt(pmax) are found once per range (from seed primes up to its fourth root); each segment of the range is
// a bitmap of 2*sieve_bits consecutive integers (one bit per odd number, half the L2 cache) from which the
// multiples of those primes are crossed out, and every surviving bit is a prime to hand over.
#include "support/prime_sieve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/alloc.h"
#include "support/bitmap.h"
#include "support/cpu.h"
#include "support/events.h"
#include "support/output.h"
#include "support/program.h"
#include "support/progress.h"
#include "support/settings.h"

uint64_t primes_count = 0;

namespace {

uint32_t *small_primes = nullptr;      // the odd primes below 2*floor(d/2), d = floor(sqrt(pmax) + 1)
uint64_t *next_multiple = nullptr;     // per small prime: its next odd multiple not yet crossed out
uint32_t small_prime_count = 0;
uint32_t sieve_bits = 0;               // bits per segment, fixed at the first prime_sieve_init
uint32_t primes_in_use = 0;            // leading small primes that sieve the current segment

constexpr uint32_t prime_block = 2000;  // small primes join the sieve this many at a time
constexpr uint32_t min_sieve_bits = 65536;
constexpr uint32_t max_sieve_bits = 16777216;

uint32_t *new_bitmap(uint32_t bits, const char *what) {
  return program().bitmap_messages ? alloc_bitmap(bits, what) : bitmap_alloc(bits);
}

// x mod q without a 64-bit division (a library call on 32-bit ARM): the double quotient of x < 2^57 by q
// is within a few units of the true one, and the remainder is corrected from there.
uint32_t mod_u32(uint64_t x, uint32_t q) {
  auto estimate = static_cast<uint64_t>(static_cast<double>(x) / static_cast<double>(q));
  auto r = static_cast<int64_t>(x - estimate * q);
  while (r < 0) r += q;
  while (r >= static_cast<int64_t>(q)) r -= q;
  return static_cast<uint32_t>(r);
}

// The first odd multiple of q above low.
uint64_t first_odd_multiple(uint64_t low, uint32_t q) {
  uint64_t m = low - mod_u32(low, q) + q;
  if ((m & 1) == 0) m += q;
  return m;
}

// Takes in the next blocks of small primes until their squares pass end.
void extend_primes_in_use(uint64_t low, uint64_t end) {
  uint32_t target = primes_in_use;
  if (target == 0) target = std::min(prime_block, small_prime_count);
  while (target < small_prime_count) {
    uint64_t last = small_primes[target - 1];
    if (last * last > end) break;
    target = std::min(target + prime_block, small_prime_count);
  }
  for (uint32_t i = primes_in_use; i < target; i++) next_multiple[i] = first_odd_multiple(low, small_primes[i]);
  primes_in_use = target;
}

void cross_out(uint32_t *bitmap, uint64_t low, uint64_t end) {
  for (uint32_t i = 0; i < primes_in_use; i++) {
    uint64_t m = next_multiple[i];
    if (m >= end) continue;
    uint32_t q = small_primes[i];
    auto j = static_cast<uint32_t>((m - low - 1) >> 1);
    for (; j < sieve_bits; j += q) bitmap[j >> 5] &= ~(1u << (j & 31));
    next_multiple[i] = low + 1 + 2 * static_cast<uint64_t>(j);
  }
}

inline void serve_events(uint64_t p) {
  process_events(progress_hooks.event_p != nullptr ? progress_hooks.event_p() : p);
}

template <bool counting>
void sieve_range(uint64_t pmin, uint64_t pmax, prime_callback callback) {
  uint64_t low;
  uint32_t last_small = small_prime_count > 0 ? small_primes[small_prime_count - 1] : 0;
  if (pmin < (1ULL << 32) && pmin <= last_small) {
    const uint32_t group = program().small_prime_group;
    uint32_t i = static_cast<uint32_t>(
        std::lower_bound(small_primes, small_primes + small_prime_count, static_cast<uint32_t>(pmin)) - small_primes);
    while (i < small_prime_count) {
      uint32_t group_end = small_prime_count - i > group ? i + group : small_prime_count;
      for (; i < group_end; i++) {
        uint64_t q = small_primes[i];
        if (q > pmax) return;
        if (event_happened) serve_events(q);
        callback(q);
        if (counting) primes_count++;
      }
      check_timers();
    }
    low = static_cast<uint64_t>(last_small) + 1;
  } else {
    low = pmin & ~1ULL;
  }

  const uint32_t group = program().segment_group;
  uint32_t *bitmap = new_bitmap(sieve_bits, "Sieve of Eratosthenes bitmap");
  const uint32_t words = sieve_bits / 32;
  primes_in_use = 0;
  while (low <= pmax) {
    uint64_t end = low + 2 * static_cast<uint64_t>(sieve_bits);
    extend_primes_in_use(low, end);
    memset(bitmap, 0xff, words * sizeof(uint32_t));
    cross_out(bitmap, low, end);

    // Bits past pmax are not looked at.
    uint32_t n = pmax < end ? static_cast<uint32_t>((pmax - low + 1) / 2) : sieve_bits;
    const uint64_t base = low + 1;
    for (uint32_t g = 0; g < n; g += group) {
      uint32_t stop = n - g > group ? g + group : n;
      uint32_t w_end = (stop + 31) / 32;
      for (uint32_t w = g / 32; w < w_end; w++) {
        uint32_t word = bitmap[w];
        if (w == w_end - 1 && stop % 32 != 0) word &= (1u << (stop % 32)) - 1;
        while (word != 0) {
          uint32_t bit = w * 32 + static_cast<uint32_t>(__builtin_ctz(word));
          word &= word - 1;
          uint64_t p = base + 2 * static_cast<uint64_t>(bit);
          if (event_happened) serve_events(p);
          callback(p);
          if (counting) primes_count++;
        }
      }
      check_timers();
    }
    low = end;
  }
  safe_free(bitmap);
}

}  // namespace

uint32_t sieve_bits_for(uint32_t l2_kb) {
  uint64_t bits = static_cast<uint64_t>(l2_kb) * 4096;
  return static_cast<uint32_t>(std::clamp<uint64_t>(bits, min_sieve_bits, max_sieve_bits));
}

void prime_sieve_init(uint64_t pmax) {
  uint64_t top = pmax < 10 ? 10 : pmax;
  auto d = static_cast<uint32_t>(floor(sqrt(static_cast<double>(top)) + 1.0));
  auto r = static_cast<uint32_t>(floor(sqrt(static_cast<double>(d)) + 1.0));

  // Seed primes below r by trial division.
  auto seed_room = static_cast<uint32_t>(r * 1.088375 / log(static_cast<double>(r)) + 168);
  auto *seeds = static_cast<uint32_t *>(safe_malloc(seed_room * sizeof(uint32_t)));
  uint32_t seed_count = 0;
  seeds[seed_count++] = 3;
  for (uint32_t j = 5; r > 5 && j < r; j += 2) {
    bool prime = true;
    for (uint32_t k = 0; k < seed_count; k++) {
      uint32_t q = seeds[k];
      if (q * q > j) break;
      if (j % q == 0) {
        prime = false;
        break;
      }
    }
    if (prime) seeds[seed_count++] = j;
  }

  // The odd numbers below d: bit o stands for 2o + 1.
  uint32_t h = d / 2;
  uint32_t *odd = new_bitmap(h, "Sieve of Erathosthenes bitmap");
  if (h >= 2) bitmap_set_range(odd, 1, h - 1);
  for (uint32_t k = 0; k < seed_count; k++) {
    uint32_t q = seeds[k];
    for (uint64_t m = 3 * static_cast<uint64_t>(q); m < d; m += 2 * q) bitmap_clear(odd, static_cast<uint32_t>(m - 1) / 2);
  }
  safe_free(seeds);

  uint32_t count = 0;
  for (uint32_t w = 0; w < (h + 31) / 32; w++) count += static_cast<uint32_t>(__builtin_popcount(odd[w]));
  safe_free(small_primes);
  safe_free(next_multiple);
  small_primes = static_cast<uint32_t *>(safe_malloc((count + 1) * sizeof(uint32_t)));
  small_prime_count = 0;
  for (uint32_t o = bitmap_first_set(odd); o < h; o = bitmap_next_set(odd, o + 1)) small_primes[small_prime_count++] = 2 * o + 1;
  safe_free(odd);
  next_multiple = static_cast<uint64_t *>(safe_malloc((small_prime_count + 1) * sizeof(uint64_t)));
  primes_in_use = 0;

  if (sieve_bits == 0) {
    sieve_bits = sieve_bits_for(L2_cache_size);
    if (verbose_opt) report(1, "Using %uKb for the Sieve of Eratosthenes bitmap.", sieve_bits / 8192);
  }
}

void prime_sieve(uint64_t pmin, uint64_t pmax, prime_callback callback) {
  if (program().count_primes)
    sieve_range<true>(pmin, pmax, callback);
  else
    sieve_range<false>(pmin, pmax, callback);
}

void prime_sieve_free() {
  safe_free(small_primes);
  safe_free(next_multiple);
  small_primes = nullptr;
  next_multiple = nullptr;
  small_prime_count = 0;
  primes_in_use = 0;
}
