// Factor reporting for merrowin: each hit is checked by direct exponentiation, appended to the factors file
// with its own open and close, shown, and its term removed. A line that cannot be written completely (also
// when the failure shows only at the flush or the close, as on a full disk) stops the program before the
// term is removed, so no factor is ever lost.
#include "merrowin/factors.h"

#include <cstdio>

#include "merrowin/options.h"
#include "merrowin/terms.h"
#include "support/bitmap.h"
#include "support/events.h"
#include "support/files.h"
#include "support/mod64.h"
#include "support/output.h"
#include "support/settings.h"

namespace {

using ull = unsigned long long;

void append_factor(const char *term, uint64_t p) {
  FILE *f = safe_fopen(factors_file_name, "a", error);
  bool ok = (multisieve_opt ? fprintf(f, "(%s)%%%llu\n", term, static_cast<ull>(p))
                            : fprintf(f, "%llu | %s\n", static_cast<ull>(p), term)) > 0;
  ok = fflush(f) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  if (!ok) error("Could not write to factors file `%s'.", factors_file_name);
}

}  // namespace

bool term_is_p(uint32_t n, uint32_t b, int32_t c, uint64_t p) {
  if (n > 63) return false;
  uint64_t x = c > 0 ? p - 1 : p + 1;
  if (x % n != 0) return false;
  x /= n;
  for (uint32_t i = 0; i < n; i++) {
    if (x % b != 0) return false;
    x /= b;
  }
  return x == 1;
}

void report_factor(int list, uint32_t index, uint64_t p) {
  if (bitmap_test(eliminated[list], index)) return;
  uint32_t n = N[list][index];
  int32_t c = list_sign[list];
  if (term_is_p(n, b_term, c, p)) {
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
