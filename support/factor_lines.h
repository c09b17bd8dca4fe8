// Factor lines read back: a resumed range takes from its factors file the factors it found before the stop,
// so that it neither writes them again nor writes a second factor for their terms. A line names a term
// k*b^n+c as "p | k*b^n+c", "p | b^n+k" or "p | b^n-k" (the dual form), or in the MultiSieve form
// "(k*b^n+c)%p". Which term of the sieve a line names is each program's business.
#pragma once
#include <cstdint>
#include <vector>

// p divides k*b^n + c.
struct factor_record {
  uint64_t p;
  uint32_t k;  // 1 in the dual form
  uint32_t b;
  uint64_t n;
  int64_t c;   // +-1 in the standard form, +-k in the dual form
  bool dual;   // written "b^n+k" or "b^n-k"
};

// Parses one line (its line end may follow); false for anything else, such as "no factors".
bool parse_factor_line(const char *line, factor_record *out);
// Whether p divides the term, by direct exponentiation (this prepares the modular arithmetic for p).
bool factor_divides(const factor_record &f);

// The factors of file_name with lo <= p <= hi, in the file's order, each checked by direct exponentiation:
// a line whose p does not divide its term is left out with a warning. Only whole lines count: a last line
// without its line end is not read (the next append puts a line end after it). The file is not changed. A
// missing file, or one that is not a regular file, has none.
std::vector<factor_record> read_factor_lines(const char *file_name, uint64_t lo, uint64_t hi);

// Whether the last whole line of file_name, without its line end, is text.
bool last_line_is(const char *file_name, const char *text);
