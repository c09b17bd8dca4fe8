// ABC files: reading every header form with its data lines, line by line with the reason of every
// refusal, and writing the remaining terms back in the form that fits them (or MultiSieve's with -m).
// The output file is written beside its final name and renamed over it, so that a reader, a stop or a
// crash never sees a part of it, also when it replaces the input file.
#include "merrowin/abc_file.h"

#include <cstdio>

#include "merrowin/options.h"
#include "merrowin/terms.h"
#include "support/bitmap.h"
#include "support/files.h"
#include "support/output.h"
#include "support/replace_file.h"
#include "support/settings.h"

namespace {

using ull = unsigned long long;

const char *reading_file;  // the input file, for the messages

[[noreturn]] void refuse(const char *reason) {
  error("Line %d: %s in input file `%s'.", line_number, reason, reading_file);
}

// The "Sieved to" value of the header.
void apply_header_p(ull p) {
  if (p_min == 0) {
    p_min = p;
  } else if (p_min != p) {
    warning("--pmin=%llu from command line overrides pmin=%llu from `%s'", static_cast<ull>(p_min), p, reading_file);
  }
}

int32_t checked_sign(int c) {
  if (c != 1 && c != -1) refuse("|c| != 1 in n*b^n+c");
  return c;
}

// ABC $a*$b^$a$c: lines "n b c".
void read_general(FILE *f) {
  bool first = true;
  while (char *line = next_data_line(f)) {
    unsigned n, b;
    int c;
    if (sscanf(line, "%u %u %d", &n, &b, &c) < 3) refuse("Malformed line");
    if (first) {
      first = false;
      if (n < 2) refuse("n too small in n*b^n+c");
      if (b < 2) refuse("b too small in n*b^n+c");
      if (base_opt == 0) b_term = b;
      checked_sign(c);
      if (b == b_term) add_term(n, c);
      continue;
    }
    if (b == b_term) {
      add_term(n, checked_sign(c));
    } else if (base_opt == 0) {
      refuse("mismatched b in n*b^n+c");
    }
  }
}

// A fixed-base header: true when the file's base is the one to sieve (else no term is read).
bool take_base(unsigned base) {
  if (base < 2) refuse("b too small in n*b^n+c");
  if (base_opt != 0 && base_opt != base) return false;
  b_term = base;
  return true;
}

// ABC $a*B^$a+1 or -1: lines "n".
void read_fixed_sign(FILE *f, int32_t c) {
  while (char *line = next_data_line(f)) {
    unsigned n;
    if (sscanf(line, "%u", &n) < 1) refuse("Malformed line");
    add_term(n, c);
  }
}

// ABC $a*B^$a$b: lines "n c".
void read_line_sign(FILE *f) {
  while (char *line = next_data_line(f)) {
    unsigned n;
    int c;
    if (sscanf(line, "%u %d", &n, &c) < 2) refuse("Malformed line");
    add_term(n, checked_sign(c));
  }
}

void read_terms(FILE *f) {
  char *header = next_data_line(f);
  // Nothing but blank lines and remarks, or nothing readable at all.
  if (header == nullptr) refuse(ferror(f) ? "Read error" : "Invalid ABC header");
  char l1, l2, l3, l4;
  unsigned base;
  int c;
  ull p;
  int got = sscanf(header, "ABC $%c*$%c^$%c$%c //%*[^0-9]%llu", &l1, &l2, &l3, &l4, &p);
  if (got == 4 || got == 5) {
    if (l1 != 'a' || l2 != 'b' || l3 != 'a' || l4 != 'c') refuse("Wrong ABC format");
    if (got == 5) apply_header_p(p);
    read_general(f);
    return;
  }
  if (got != 1) refuse("Invalid ABC header");
  got = sscanf(header, "ABC $%c*%u^$%c%d //%*[^0-9]%llu", &l1, &base, &l2, &c, &p);
  if (got == 4 || got == 5) {
    if (got == 5) apply_header_p(p);
    if (l1 != 'a' || l2 != 'a') refuse("Wrong ABC format");
    if (!take_base(base)) return;
    read_fixed_sign(f, checked_sign(c));
    return;
  }
  if (got != 3) refuse("Invalid ABC header");
  got = sscanf(header, "ABC $%c*%u^$%c%*[+$]%c //%*[^0-9]%llu", &l1, &base, &l2, &l3, &p);
  if (got != 4 && got != 5) refuse("Invalid ABC header");
  if (got == 5) apply_header_p(p);
  if (l1 != 'a' || l2 != 'a' || l3 != 'b') refuse("Wrong ABC format");
  if (!take_base(base)) return;
  read_line_sign(f);
}

}  // namespace

void read_abc_file(const char *name) {
  if (base_opt != 0) b_term = base_opt;
  reading_file = name;
  FILE *f = safe_fopen(name, "r", error);
  read_terms(f);
  if (ferror(f)) refuse("Read error");
  safe_fclose(f, name);
  uint32_t total = total_terms();
  report(1, "Read %u term%s n*%u^n%s from ABC file `%s'.", total, total == 1 ? "" : "s", b_term, sign_text(), name);
}

void write_abc_file(int level, uint64_t p, const char *name) {
  if (name == nullptr) return;
  FILE *f = safe_fopen(replacement_name(name).c_str(), "w", nullptr);
  if (f == nullptr) {
    warning("Failed to open output file `%s'.", name);
    return;
  }
  bool both = ncount[0] != 0 && ncount[1] != 0;
  if (multisieve_opt)
    fprintf(f, "ABC $a*$b^$a$c // CW Sieved to: %llu\n", static_cast<ull>(p));
  else if (both)
    fprintf(f, "ABC $a*%u^$a$b // Sieved to %llu with merrowin\n", b_term, static_cast<ull>(p));
  else
    fprintf(f, "ABC $a*%u^$a%+d // Sieved to %llu with merrowin\n", b_term, ncount[0] == 0 ? +1 : -1,
            static_cast<ull>(p));
  uint32_t written = 0;
  for (int i = 0; i < 2; i++) {
    if (ncount[i] == 0) continue;
    for (uint32_t j = 0; j < tcount[i]; j++) {
      if (bitmap_test(eliminated[i], j)) continue;
      if (multisieve_opt)
        fprintf(f, "%u %u %+d\n", exponents[i][j], b_term, list_sign[i]);
      else if (both)
        fprintf(f, "%u %+d\n", exponents[i][j], list_sign[i]);
      else
        fprintf(f, "%u\n", exponents[i][j]);
      written++;
    }
  }
  // A file that may be incomplete never replaces the old one.
  if (!commit_replacement(f, name)) {
    warning("Problem closing file `%s'.", name);
    return;
  }
  report(level, "Wrote %u term%s n*%u^n%s to ABC file `%s'.", written, written == 1 ? "" : "s", b_term, sign_text(),
         name);
}
