// The generator hands over exactly the odd primes of a range, in increasing order: compared with
// primesieve over ranges that exercise the small-prime table, the segment edges and large p.
#include <gtest/gtest.h>

#include <cstdint>
#include <primesieve.hpp>
#include <vector>

#include "support/cpu.h"
#include "support/prime_sieve.h"
#include "support/program.h"
#include "support/settings.h"

namespace {

// The generator's callback gets only the prime, so the primes of a run gather in this global.
// generated() empties it before each run and returns a copy, which lets a test keep one result
// while the next run refills it.
std::vector<uint64_t> handed;
void collect(uint64_t p) { handed.push_back(p); }

// The smallest segment (65536 bits, 131072 integers) puts many segment edges into short ranges.
constexpr uint64_t segment_span = 131072;

void quiet_timers() { save_period = 1u << 30; }

// The settings come before prime_sieve_init, and each call pairs that with prime_sieve_free, so
// cases can follow one another in one process. Both bounds are inclusive, and init_max is at least
// hi in the cases here.
std::vector<uint64_t> generated(uint64_t init_max, uint64_t lo, uint64_t hi) {
  L2_cache_size = 0;  // only the first prime_sieve_init of the process fixes the segment size
  quiet_timers();
  handed.clear();
  prime_sieve_init(init_max);
  prime_sieve(lo, hi, collect);
  prime_sieve_free();
  return handed;
}

std::vector<uint64_t> odd_primes(uint64_t lo, uint64_t hi) {
  std::vector<uint64_t> primes;
  // An empty range, such as 5000 to 4999, skips primesieve and expects no primes.
  if (lo <= hi) primesieve::generate_primes(lo, hi, &primes);
  // primesieve reports 2 where the range includes it, the generator does not. The list is
  // ascending, so 2 can only be at the front; for the range 0 to 2 nothing is left.
  if (!primes.empty() && primes.front() == 2) primes.erase(primes.begin());
  return primes;
}

struct range_case {
  const char *what;
  uint64_t init_max, lo, hi;
};

const uint64_t two32 = 1ULL << 32, two40 = 1ULL << 40, two56 = 1ULL << 56;
const uint64_t e7 = 10000000;

// Three spans of 131072 from 10000000 reach 10393216, so the segment end cases stop at 10393215,
// 10393216 and 10393217.
const range_case cases[] = {
    {"from 1 over many segments", 1000000, 1, 1000000},
    {"inside the small-prime table", 1000000, 500, 900},
    {"ending in the table", 1000000, 3, 997},
    {"from the last small prime", 1000000, 997, 5000},
    {"just above the table", 1000000, 998, 5000},
    {"just above the table, odd start", 1000000, 999, 300000},
    {"no prime", 1000000, 24, 28},
    {"empty range", 1000000, 5000, 4999},
    {"pmax below 10 (5)", 5, 1, 5},
    {"pmax below 10 (9)", 9, 0, 9},
    {"pmax 2", 2, 0, 2},
    {"pmax 7, single prime", 7, 7, 7},
    {"segment end minus one", e7 + 3 * segment_span, e7, e7 + 3 * segment_span - 1},
    {"segment end", e7 + 3 * segment_span, e7, e7 + 3 * segment_span},
    {"segment end plus one", e7 + 3 * segment_span + 1, e7, e7 + 3 * segment_span + 1},
    {"narrower than the table", 1000000000, 999000000, 999400000},
    {"across 2^32", two32 + 1000000, two32 - 1000000, two32 + 1000000},
    {"at 2^40", two40 + 400000, two40, two40 + 400000},
    {"just below 2^56", two56 - 1, two56 - 200000, two56 - 1},
};

}  // namespace

TEST(PrimeSieve, MatchesPrimesieveOverRanges) {
  for (const auto &c : cases) EXPECT_EQ(generated(c.init_max, c.lo, c.hi), odd_primes(c.lo, c.hi)) << c.what;
}

TEST(PrimeSieve, BoundsThatArePrimesAreIncluded) {
  primesieve::iterator it(30012345);
  uint64_t first = it.next_prime();
  // With the 5000 primes skipped here, first to last holds 5002 primes.
  for (int i = 0; i < 5000; i++) it.next_prime();
  uint64_t last = it.next_prime();
  std::vector<uint64_t> got = generated(last, first, last);
  // front() and back() are undefined on an empty vector, so an empty result has to end the test
  // here.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), first);
  EXPECT_EQ(got.back(), last);
  EXPECT_EQ(got, odd_primes(first, last));
  // Moving each bound inwards by one must drop just the two boundary primes and keep the 5000
  // between them.
  EXPECT_EQ(generated(last, first + 1, last - 1), odd_primes(first + 1, last - 1));
}

// Smaller groups between timer checks, with the primes counted.
const program_settings counting_program = [] {
  // Starting from a copy of the current settings leaves the fields not set below as they were.
  program_settings s = program();
  s.small_prime_group = 512;
  s.segment_group = 4096;
  s.count_primes = true;
  return s;
}();

TEST(PrimeSieve, SmallerGroupsGiveTheSamePrimesAndCountThem) {
  const program_settings &before = program();
  set_program(counting_program);
  const range_case counting_cases[] = {
      {"small table and segments", 2000000, 3, 2000000},
      {"above the table", 3000000000ULL, 2999000000ULL, 3000000000ULL},
  };
  for (const auto &c : counting_cases) {
    // The counter may already hold primes from earlier runs, so only its growth over this run is
    // compared.
    uint64_t before = primes_count;
    std::vector<uint64_t> expected = odd_primes(c.lo, c.hi);
    EXPECT_EQ(generated(c.init_max, c.lo, c.hi), expected) << c.what;
    EXPECT_EQ(primes_count - before, expected.size()) << c.what;
  }
  set_program(before);
}
