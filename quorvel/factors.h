// Factor reporting: every hit of the kernel is verified by direct exponentiation, told apart from a
// duplicate (a term already removed or outside the sieved range) and from the term being p itself, written to
// the factors (or duplicates) file, shown, counted, and its term removed from the sieve. A resumed range
// first takes back the factors it found before the stop.
#pragma once
#include <cstdint>

// A hit for subsequence s at index m (term exponent n = subseq_Q*m + subseq_d[s]).
void report_factor(uint32_t s, uint32_t m, uint64_t p);
// 1 when k*b^n + c = 0 (mod p), b = b_term.
int verify_factor(uint32_t k, int64_t c, uint64_t n, uint64_t p);
// Appends "p | term" to the file, opened and closed for this line; any failed write, flush or close is fatal.
void append_factor(const char *file_name, uint32_t k, int32_t c, uint64_t n, uint64_t p);

// At the start of a range [range_start, p_max], after its checkpoint is read: the factors file's lines of
// the range that name terms of the sieve are factors found before a stop (between the last checkpoint and
// the stop, too). Their terms leave the sieve and factor_count counts them, so that the range goes on as if
// it had never stopped: no line is written again and no such term gets a second factor. With a duplicates
// file, the duplicates already written from p_min on are not written again either.
void remove_factored_terms();
