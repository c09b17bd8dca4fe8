// Subsequence decomposition: every sequence k*b^n+c is rewritten as subsequences (k*b^d)*(b^Q)^m+c, one per
// residue d of its exponents modulo a common even Q dividing 720, so that the kernel searches a range of m
// Q times shorter. Also the congruence tables the kernel's power-residue test reads per prime.
#pragma once
#include <cstdint>

#include "quorvel/sequences.h"

struct subseq_t {
  uint32_t *bitmap;  // bit i set while the term with m = m_low + i is in the sieve
  uint32_t seq;      // index of the parent sequence in SEQ
  uint32_t step;     // gcd of the differences of the exponents (1 for a single exponent); a multiple of Q
  uint32_t residue;  // smallest exponent modulo step
};

extern subseq_t *SUBSEQ;
extern uint32_t subseq_count;
extern uint16_t *subseq_d;  // residue d of each subsequence, 0 <= d < subseq_Q
extern uint32_t m_low, m_high;

// Congruence tables: SCL[i][c] (c the position of the divisor e of 720 in divisors_720) is an array
// of e lists, one per residue r modulo e; list r is null when no remaining term of sequence i has n = r
// (mod e), else the increasing indices of the subsequences of sequence i that have one, ended by -1.
// Null as a whole with -X.
using scl_row = const int32_t **[divisor_count];
extern scl_row *SCL;

// The cost model: returns the chosen Q and stores in count the number of subsequences it gives.
uint32_t choose_subseq_Q(uint32_t *count);
// Chooses Q, builds SUBSEQ, subseq_d, the bitmaps and (without -X) SCL, and frees every sequence's exponents.
void split_sequences();
