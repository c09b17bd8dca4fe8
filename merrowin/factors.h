// Factor reporting: a hit of the kernel is verified, written to the factors file and its term removed.
#pragma once
#include <cstdint>

// Entry index of list (0: c = -1, 1: c = +1) is divisible by p; the modular arithmetic is prepared for p.
// A dummy entry or a term already removed is ignored; a term equal to p is logged as prime and kept.
void report_factor(int list, uint32_t index, uint64_t p);

// Appends one whole line to the factors file, or ends the program with "Could not write to factors file".
void write_factors_line(const char *line);
