// Factor reporting: every hit of the kernel is verified by direct exponentiation, told apart from a
// duplicate (a term already removed or outside the sieved range) and from the term being p itself, written to
// the factors (or duplicates) file, shown, counted, and its term removed from the sieve.
#pragma once
#include <cstdint>

// A hit for subsequence s at index m (term exponent n = subseq_Q*m + subseq_d[s]).
void report_factor(uint32_t s, uint32_t m, uint64_t p);
// 1 when k*b^n + c = 0 (mod p), b = b_term.
int verify_factor(uint32_t k, int64_t c, uint64_t n, uint64_t p);
// Appends "p | term" to the file, opened and closed for this line; any failed write, flush or close is fatal.
void append_factor(const char *file_name, uint32_t k, int32_t c, uint64_t n, uint64_t p);
