// Known factors (-k): every usable line is verified by direct exponentiation and its term dropped from the
// list of its sign; lines of other bases or forms are only warned about. The numbers are read exactly
// (line_fields.h), so that a number too large for its field makes the line unusable instead of naming
// another term. n and b are reduced modulo p first, so that a factor at or below them is still checked
// correctly (the multiplication needs reduced operands); p = 2 is checked by parity, and p = 0 or 1, which
// divide nothing, leave the term in the sieve. The terms to drop are collected and taken out of each list
// in one pass at the end.
#include "merrowin/known_factors.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "merrowin/line_fields.h"
#include "merrowin/terms.h"
#include "support/files.h"
#include "support/mod64.h"
#include "support/output.h"
#include "support/settings.h"

namespace {

using ull = unsigned long long;

constexpr ull checkable_limit = 1ULL << 56;  // the modular arithmetic's moduli

struct known_factor {
  uint32_t n, b, e;
  int32_t c;
  uint64_t p;
};

// The line without its line end, for the messages.
const char *shown(char *line) {
  line[strcspn(line, "\r\n")] = '\0';
  return line;
}

bool read_p(const char *&s, uint64_t &p) {
  number_field f = read_number(s);
  if (!f.fits_u64()) return false;
  p = f.value;
  return true;
}

bool read_c(const char *&s, int32_t &c) {
  number_field f = read_number(s);
  if (!f.present || f.huge || f.value > INT32_MAX) return false;
  c = f.negative ? -static_cast<int32_t>(f.value) : static_cast<int32_t>(f.value);
  return true;
}

// "n*b^e" followed by c, as sscanf's "%u*%u^%u%d".
bool read_term(const char *&s, known_factor &k) {
  return read_u32(s, k.n) && read_char(s, '*') && read_u32(s, k.b) && read_char(s, '^') && read_u32(s, k.e) &&
         read_c(s, k.c);
}

// MultiSieve's "(n*b^n+c)%p" or the standard "p | n*b^n+c" (text after them is not looked at).
bool parse_line(const char *s, known_factor &k) {
  if (read_char(s, '(')) return read_term(s, k) && read_char(s, ')') && read_char(s, '%') && read_p(s, k.p);
  if (!read_p(s, k.p)) return false;
  while (isspace(static_cast<unsigned char>(*s))) s++;
  if (!read_char(s, '|')) return false;
  return read_term(s, k);
}

// Whether p divides n*b^n+c.
bool divides(ull p, uint32_t n, uint32_t b, int32_t c) {
  // With c odd, the term is even exactly when n*b^n is odd.
  if (p == 2) return (n & b & 1) != 0;
  mod64_init(p);
  uint64_t r = mulmod64(n % p, powmod64(b % p, n));
  return r == (c > 0 ? p - 1 : 1);
}

// Drops from list i every entry in the sorted exponents drop; returns how many went.
uint32_t drop_terms(int i, const std::vector<uint32_t> &drop) {
  uint32_t kept = 0;
  for (uint32_t j = 0; j < ncount[i]; j++)
    if (!std::binary_search(drop.begin(), drop.end(), N[i][j])) N[i][kept++] = N[i][j];
  uint32_t removed = ncount[i] - kept;
  set_list_length(i, kept);
  return removed;
}

}  // namespace

void remove_known_factors(const char *name) {
  if (name == nullptr) return;
  FILE *f = safe_fopen(name, "r", error);
  std::vector<uint32_t> drop[2];
  while (char *line = next_data_line(f)) {
    known_factor k{};
    if (data_line_cut()) {
      // Its pieces are not lines of their own: one of them could read as the factor of another term.
      warning("Ignoring unparsed line: %s", shown(line));
      skip_cut_line(f);
      continue;
    }
    if (!parse_line(line, k) || k.n <= 1 || k.e != k.n || k.b != b_term || (k.c != 1 && k.c != -1)) {
      warning("Ignoring unparsed line: %s", shown(line));
      continue;
    }
    if (k.p < 2) {
      warning("Ignoring p < 2, not a factor: %s", shown(line));
      continue;
    }
    if (k.p >= checkable_limit)
      warning("Cannot check out of range factor: %s", shown(line));
    else if (!divides(k.p, k.n, k.b, k.c))
      error("Factor does not divide: %s", shown(line));
    drop[k.c > 0 ? 1 : 0].push_back(k.n);
  }
  if (ferror(f)) error("While reading factors from `%s'", name);
  safe_fclose(f, name);
  uint32_t removed = 0;
  for (int i = 0; i < 2; i++) {
    std::sort(drop[i].begin(), drop[i].end());
    removed += drop_terms(i, drop[i]);
  }
  report(1, "Removed %u term%s with factors in `%s'.", removed, removed == 1 ? "" : "s", name);
}
