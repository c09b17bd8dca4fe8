// The check of a factor line's claim: p prime, below 2^56, dividing its term, and not the term itself.
#include "tool/factor_check.h"

#include "support/mod64.h"
#include "tool/prime_test.h"

std::string factor_problem(uint64_t p, const factor_term &t) {
  std::string ps = std::to_string(p);
  if (p >= mod64_p_limit) return ps + " is not below 2^56";
  if (!is_prime(p)) return ps + " is not prime";
  if (term_mod(t, p) != 0) return ps + " does not divide " + term_text(t);
  if (term_equals(t, p)) return term_text(t) + " is the prime " + ps + " itself, not a multiple of it";
  return "";
}
