// The sequence table: every sequence k*b^n+c (standard form) or b^n+c*k (dual form) with its exponents,
// the names of sequences and terms, the checks on them, and the divisor tables the kernel reads per prime.
#pragma once
#include <cstdint>

struct seq_t {
  uint32_t k;      // standard form: the multiplier; dual form: |added constant|
  int32_t c;       // +1 or -1
  // While reading: the exponents, increasing. Once the subsequences exist, these two words are reused
  // by the Legendre tables: the table (or, with -x, the value -c*sqf(k)) and its size in bits (or, with -x,
  // the parity class).
  union {
    uint32_t *N;
    uint32_t *legendre_map;
    int32_t legendre_value;
  };
  union {
    uint32_t ncount;
    uint32_t legendre_bits;
    uint32_t parity;
  };
  uint32_t first;  // while reading: capacity of N; then the index of the first subsequence
  uint32_t last;   // index of the last subsequence
};

extern seq_t *SEQ;
extern uint32_t seq_count;
extern int dual_opt;    // 1: every sequence is of the dual form
extern uint32_t k_max;  // largest k, set by check_sequences

// Per i = ((p-1)/2) mod 360: gcd(p-1, 720) when it has an odd divisor above 1, else -t for 2^t (t >= 2),
// or 0 for 2.
extern int16_t div_shift[360];
// Position of each divisor of 720 among the 30 divisors in increasing order; 0 for non-divisors.
extern uint8_t divisor_index[721];

uint32_t new_sequence(uint32_t k, int32_t c);
void add_exponent(uint32_t i, uint32_t n);

// "3*2^n+1" or "2^n-5" (the text lives in one static buffer, overwritten by the next name).
const char *sequence_name(uint32_t i);
// "3*2^1234+1" or "2^1234-5".
const char *term_name(uint32_t k, uint32_t n, int32_t c);

// Empties the table, so that another file can be read into it (quorvel-tool, the fuzzing targets).
void free_sequences();

// Sorts each sequence's exponents and drops repeats (the readers accept them in any order).
void sort_exponents();
// Ends the program at the first sequence that cannot have useful factors; sets n_min, n_max, k_max.
void check_sequences();
void fill_divisor_tables();
