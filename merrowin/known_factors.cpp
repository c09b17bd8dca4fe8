// Known factors (-k): every usable line is verified by direct exponentiation and its term dropped from the
// list of its sign; lines of other bases or forms are only warned about. n and b are reduced modulo p
// first, so that a factor at or below them is still checked correctly (the multiplication needs reduced
// operands).
#include "merrowin/known_factors.h"

#include <cstdio>
#include <cstring>

#include "merrowin/terms.h"
#include "support/files.h"
#include "support/mod64.h"
#include "support/output.h"
#include "support/settings.h"

namespace {

using ull = unsigned long long;

// The line without its line end, for the messages.
const char *shown(char *line) {
  line[strcspn(line, "\r\n")] = '\0';
  return line;
}

// Whether p divides n*b^n+c.
bool divides(ull p, uint32_t n, uint32_t b, int32_t c) {
  mod64_init(p);
  uint64_t r = mulmod64(n % p, powmod64(b % p, n));
  return r == (c > 0 ? p - 1 : 1);
}

// Sets every entry equal to n in the list of sign c to 0; returns how many.
uint32_t mark_removed(uint32_t n, int32_t c) {
  int i = c > 0 ? 1 : 0;
  uint32_t removed = 0;
  for (uint32_t j = 0; j < ncount[i]; j++)
    if (exponents[i][j] == n) exponents[i][j] = 0, removed++;
  return removed;
}

void compact_lists() {
  for (int i = 0; i < 2; i++) {
    uint32_t kept = 0;
    for (uint32_t j = 0; j < ncount[i]; j++)
      if (exponents[i][j] != 0) exponents[i][kept++] = exponents[i][j];
    set_list_length(i, kept);
  }
}

}  // namespace

void remove_known_factors(const char *name) {
  if (name == nullptr) return;
  FILE *f = safe_fopen(name, "r", error);
  uint32_t removed = 0;
  while (char *line = next_data_line(f)) {
    unsigned n = 0, b = 0, e = 0;
    int c = 0;
    ull p = 0;
    int got = sscanf(line, "(%u*%u^%u%d)%%%llu", &n, &b, &e, &c, &p);
    if (got <= 0) got = sscanf(line, "%llu | %u*%u^%u%d", &p, &n, &b, &e, &c);
    if (got != 5 || n <= 1 || e != n || b != b_term || (c != 1 && c != -1)) {
      warning("Ignoring unparsed line: %s", shown(line));
      continue;
    }
    if (p < 3 || p >= mod64_p_limit)
      warning("Cannot check out of range factor: %s", shown(line));
    else if (!divides(p, n, b, c))
      error("Factor does not divide: %s", shown(line));
    removed += mark_removed(n, c);
  }
  if (ferror(f)) error("While reading factors from `%s'", name);
  safe_fclose(f, name);
  compact_lists();
  report(1, "Removed %u term%s with factors in `%s'.", removed, removed == 1 ? "" : "s", name);
}
