// The sequence table: growth of SEQ and of each exponent list, names of sequences and terms, the checks
// that reject sequences without useful factors, and the two divisor tables of 720 read per prime.
#include "quorvel/sequences.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/alloc.h"
#include "support/gcd.h"
#include "support/output.h"
#include "support/settings.h"

// Builds the table of sequences and their exponents, then validates it. Readers append a sequence,
// then its exponents by the returned index. The checks take the first and last exponent of each
// list as its minimum and maximum, so sorting must come before them. The divisor tables depend
// only on 720 and can be filled at any point.
seq_t *SEQ = nullptr;
uint32_t seq_count = 0;
int dual_opt = 0;
uint32_t k_max = 0;
int16_t div_shift[360];
uint8_t divisor_index[721];

namespace {
constexpr uint32_t seq_growth = 64;
constexpr uint32_t exponent_growth = 4096;
char name_buffer[44];  // fits the longest standard-form term, "4294967295*4294967295^4294967295+1"

// Sizes in 64 bits, so that a table too big for a 32-bit address space fails instead of wrapping.
void *grow(void *block, uint64_t count, uint64_t record_size) {
  uint64_t bytes = count * record_size;
  if (bytes > SIZE_MAX) error("realloc failed.");
  return safe_realloc(block, static_cast<size_t>(bytes));
}
}  // namespace

uint32_t new_sequence(uint32_t k, int32_t c) {
  // The count is a multiple of 64 exactly when the block is full, including at zero. Growing may
  // move SEQ, so references into it do not survive this call.
  if (seq_count % seq_growth == 0)
    SEQ = static_cast<seq_t *>(grow(SEQ, uint64_t{seq_count} + seq_growth, sizeof(seq_t)));
  seq_t &s = SEQ[seq_count];
  s.k = k;
  s.c = c;
  s.N = nullptr;
  s.ncount = 0;
  s.first = 0;
  s.last = 0;
  return seq_count++;
}

void add_exponent(uint32_t i, uint32_t n) {
  seq_t &s = SEQ[i];
  // While reading, first is the capacity of N; it starts at 0, so the first exponent allocates.
  if (s.ncount == s.first) {
    if (s.first > UINT32_MAX - exponent_growth) error("realloc failed.");
    s.first += exponent_growth;
    s.N = static_cast<uint32_t *>(grow(s.N, s.first, sizeof(uint32_t)));
  }
  s.N[s.ncount++] = n;
}

const char *sequence_name(uint32_t i) {
  const seq_t &s = SEQ[i];
  if (dual_opt)
    snprintf(name_buffer, sizeof name_buffer, "%u^n%c%u", b_term, s.c < 1 ? '-' : '+', s.k);
  else
    snprintf(name_buffer, sizeof name_buffer, "%u*%u^n%+d", s.k, b_term, s.c);
  return name_buffer;
}

const char *term_name(uint32_t k, uint32_t n, int32_t c) {
  if (dual_opt)
    snprintf(name_buffer, sizeof name_buffer, "%u^%u%c%u", b_term, n, c < 1 ? '-' : '+', k);
  else
    snprintf(name_buffer, sizeof name_buffer, "%u*%u^%u%+d", k, b_term, n, c);
  return name_buffer;
}

void free_sequences() {
  // Reads the shared union word as a pointer, so this must not run once legendre_value has been
  // stored there.
  for (uint32_t i = 0; i < seq_count; i++) safe_free(SEQ[i].N);
  safe_free(SEQ);
  SEQ = nullptr;
  seq_count = 0;
}

void sort_exponents() {
  for (uint32_t i = 0; i < seq_count; i++) {
    seq_t &s = SEQ[i];
    if (s.ncount < 2) continue;
    uint32_t *end = s.N + s.ncount;
    if (!std::is_sorted(s.N, end)) std::sort(s.N, end);
    s.ncount = static_cast<uint32_t>(std::unique(s.N, end) - s.N);
  }
}

void check_sequences() {
  for (uint32_t i = 0; i < seq_count; i++) {
    const seq_t &s = SEQ[i];
    if (s.ncount == 0) error("%s: Empty sequence.", sequence_name(i));
    if (!dual_opt) {
      if (s.k == 0) error("%s: k*b^n+c must satisfy k>0.", sequence_name(i));
      // With b and k odd, k*b^n is odd, and adding c = +1 or -1 makes it even.
      if (b_term % 2 == 1 && s.k % 2 == 1) error("%s: Every term is divisible by 2.", sequence_name(i));
    } else {
      if (s.k < 2) error("%s: b^n+/-k must satisfy |k|>1.", sequence_name(i));
      if (s.k % 2 == b_term % 2) error("%s: Every term is divisible by 2.", sequence_name(i));
    }
  }
  // A separate pass, because N[0] and N[ncount - 1] exist only after every list has proved
  // non-empty.
  n_min = UINT32_MAX;
  n_max = 0;
  k_max = 0;
  for (uint32_t i = 0; i < seq_count; i++) {
    const seq_t &s = SEQ[i];
    n_min = std::min(n_min, s.N[0]);
    n_max = std::max(n_max, s.N[s.ncount - 1]);
    k_max = std::max(k_max, s.k);
  }
}

void fill_divisor_tables() {
  for (uint32_t i = 0; i < 360; i++) {
    // 2*i is p-1 modulo 720, so the gcd is that of p-1. For i = 6 it is 12, stored as 12; for i =
    // 4 it is 8, stored as -3; i = 0 gives 720.
    uint32_t g = gcd32(2 * i, 720);
    uint32_t odd = g;
    int t = 0;
    while (odd % 2 == 0) {
      odd /= 2;
      t++;
    }
    if (odd >= 2)
      div_shift[i] = static_cast<int16_t>(g);
    else
      div_shift[i] = static_cast<int16_t>(t >= 2 ? -t : 0);
  }
  for (uint32_t d = 0; d <= 720; d++) divisor_index[d] = 0;
  uint8_t counter = 0;
  // Divisor 1 gets 0, the same value as non-divisors, 2 gets 1 and 720 gets 29.
  for (uint32_t d = 1; d <= 720; d++)
    if (720 % d == 0) divisor_index[d] = counter++;
}
