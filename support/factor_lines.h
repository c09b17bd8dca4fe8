// Factor lines, in every form the suite writes, and nothing else:
//   p | k*b^n+1, p | k*b^n-1   quorvel's standard form, and merrowin's Cullen and Woodall terms (k = n)
//   p | b^n+k, p | b^n-k       quorvel's dual form
//   (k*b^n+1)%p, (k*b^n-1)%p   merrowin -m (MultiSieve's form)
//   no factors                 merrowin's and the wrapper's line for a range without factors
// A line may end in LF, CR LF (a BOINC result) or blanks. The sieves read their factors file back with it, so
// that a resumed range neither writes a factor again nor a second one for its term (which term of the sieve a
// line names is each program's business); quorvel-tool reads results with it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// k*b^n+c (standard) or b^n+c*k (dual), c = +1 or -1.
struct factor_term {
  bool dual;
  uint32_t k, b;
  uint64_t n;  // quorvel's duplicates may name exponents beyond 32 bits
  int32_t c;
};

struct factor_line {
  enum line_kind { factor, no_factors, blank, malformed } kind;
  uint64_t p;
  factor_term term;
};

// One line; its line end and trailing carriage returns and blanks are ignored. Decimal numbers only, each
// within its field's width (p 64 bits, k and b 32, n 64), b at least 2, nothing after the term.
factor_line parse_factor_line(std::string_view text);
// The line without its line end, trailing carriage returns and blanks.
std::string_view trimmed(std::string_view text);

// "3*2^1234+1" or "2^1234-5".
std::string term_text(const factor_term &t);
// The suite's standard factor line "p | term" (a MultiSieve line becomes one too).
std::string factor_text(uint64_t p, const factor_term &t);

// The term modulo p, for 2 <= p < 2^56 (the support arithmetic's current modulus becomes p when p is odd).
uint64_t term_mod(const factor_term &t, uint64_t p);
// Whether the term equals p (only possible for n <= 64).
bool term_equals(const factor_term &t, uint64_t p);
// Whether p, an odd number below 2^56 (anything else divides nothing here), divides the term, by direct
// exponentiation.
bool factor_divides(uint64_t p, const factor_term &t);

// The factors of file_name with lo <= p <= hi, in the file's order, each checked by direct exponentiation:
// a line whose p does not divide its term is left out with a warning. Only whole lines count: a last line
// without its line end is not read (the next append puts a line end after it). The file is not changed. A
// missing file, or one that is not a regular file, has none.
std::vector<factor_line> read_factor_lines(const char *file_name, uint64_t lo, uint64_t hi);

// Whether the last whole line of file_name, without its line end, is text.
bool last_line_is(const char *file_name, const char *text);
