// Factor reporting for merrowin: each hit is checked by direct exponentiation, appended to the factors file
// with its own open and close, shown, and its term removed. A line that cannot be written completely (also
// when the failure shows only at the flush or the close, as on a full disk) is cut away again and stops the
// program before the term is removed, so no factor is ever lost and no torn line is left.
#include "merrowin/factors.h"

#include <algorithm>
#include <cstdio>

#include "merrowin/options.h"
#include "merrowin/terms.h"
#include "support/append_line.h"
#include "support/bitmap.h"
#include "support/events.h"
#include "support/factor_lines.h"
#include "support/files.h"
#include "support/mod64.h"
#include "support/output.h"
#include "support/settings.h"
#include "support/term_is_p.h"

namespace {

using ull = unsigned long long;

void append_factor(const char *term, uint64_t p) {
  char line[128];
  if (multisieve_opt)
    snprintf(line, sizeof line, "(%s)%%%llu\n", term, static_cast<ull>(p));
  else
    snprintf(line, sizeof line, "%llu | %s\n", static_cast<ull>(p), term);
  write_factors_line(line);
}

// Marks the term n*b^n+c eliminated when the sieve holds it; true when it did.
bool remove_term(uint32_t n, int32_t c) {
  const int list = c > 0 ? 1 : 0;
  const uint32_t *begin = exponents[list], *end = exponents[list] + tcount[list];
  const uint32_t *at = std::lower_bound(begin, end, n);
  if (at == end || *at != n) return false;
  const auto index = static_cast<uint32_t>(at - exponents[list]);
  if (bitmap_test(eliminated[list], index)) return false;  // a dummy term, or a line read twice
  bitmap_set(eliminated[list], index);
  return true;
}

}  // namespace

void remove_factored_terms() {
  factor_count = 0;
  if (factors_file_name == nullptr) return;
  for (const factor_line &r : read_factor_lines(factors_file_name, range_start, p_max))
    if (!r.term.dual && r.term.k == r.term.n && r.term.b == b_term && remove_term(r.term.k, r.term.c)) factor_count++;
}

void write_factors_line(const char *line) {
  if (append_line(factors_file_name, line, error) != append_result::written)
    error("Could not write to factors file `%s'.", factors_file_name);
}


void report_factor(int list, uint32_t index, uint64_t p) {
  if (bitmap_test(eliminated[list], index)) return;
  uint32_t n = exponents[list][index];
  int32_t c = list_sign[list];
  if (term_is_p(n, b_term, n, c, p)) {
    logger(1, "%s is prime.", term_name(n, c));
    return;
  }
  // n and b are below p (the range check), so they are reduced already.
  uint64_t r = mulmod64(n, powmod64(b_term, n));
  if (r != (c > 0 ? p - 1 : 1)) error("%llu DOES NOT DIVIDE %s.", static_cast<ull>(p), term_name(n, c));
  factor_count++;
  const char *term = term_name(n, c);
  if (factors_file_name != nullptr) append_factor(term, p);
  bitmap_set(eliminated[list], index);
  if (!quiet_opt) {
    report(1, "%llu | %s", static_cast<ull>(p), term);
    raise_event(EV_FACTOR);
  }
}
