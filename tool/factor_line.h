// One line of a factors file or of a BOINC result, in every form the suite writes:
//   p | k*b^n+1, p | k*b^n-1   quorvel's standard form, and merrowin's Cullen and Woodall terms (k = n)
//   p | b^n+k, p | b^n-k       quorvel's dual form
//   (k*b^n+1)%p, (k*b^n-1)%p   merrowin -m (MultiSieve's form)
//   no factors                 merrowin's and the wrapper's line for a range without factors
// and the checks that a factor holds: p prime, below 2^56, dividing its term and not the term itself.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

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

// text: one line without its line end; trailing carriage returns and blanks are ignored.
factor_line parse_factor_line(std::string_view text);
// The line without trailing carriage returns and blanks.
std::string_view trimmed(std::string_view text);

// "3*2^1234+1" or "2^1234-5".
std::string term_text(const factor_term &t);
// The suite's standard factor line "p | term" (a MultiSieve line becomes one too).
std::string factor_text(uint64_t p, const factor_term &t);

// The term modulo p, for 2 <= p < 2^56 (the support arithmetic's current modulus becomes p when p is odd).
uint64_t term_mod(const factor_term &t, uint64_t p);
// Whether the term equals p (only possible for n <= 64).
bool term_equals(const factor_term &t, uint64_t p);
// What is wrong with the claim that p is a factor of the term: "" when it holds.
std::string factor_problem(uint64_t p, const factor_term &t);
