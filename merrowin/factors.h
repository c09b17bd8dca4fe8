// Factor reporting: a hit of the kernel is verified, written to the factors file and its term removed. A
// resumed range first takes back the factors it found before the stop.
#pragma once
#include <cstdint>

// Entry index of list (0: c = -1, 1: c = +1) is divisible by p; the modular arithmetic is prepared for p.
// A dummy entry or a term already removed is ignored; a term equal to p is logged as prime and kept.
void report_factor(int list, uint32_t index, uint64_t p);

// Appends one whole line to the factors file, or ends the program with "Could not write to factors file".
void write_factors_line(const char *line);

// At the start of a range [range_start, p_max], after the term tables are built and the checkpoint is read:
// the factors file's lines of the range that name terms of the sieve are factors found before a stop (between
// the last checkpoint and the stop, too). Their terms are marked eliminated and factor_count counts them, so that the range goes on
// as if it had never stopped: no line is written again, no such term gets a second factor, and the ABC
// output file leaves them out.
void remove_factored_terms();

// Whether p is the term n*b^n+c itself (only possible for n <= 63).
bool term_is_p(uint32_t n, uint32_t b, int32_t c, uint64_t p);
