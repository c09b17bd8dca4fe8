// ABC files: reading every header form with its data lines, line by line with the reason of every
// refusal, and writing the remaining terms back in the form that fits them (or MultiSieve's with -m).
// Every number is read exactly (line_fields.h): one that does not fit, or an n or b below 2 on any line,
// refuses the line instead of turning into another term.
// The output file is written beside its final name and renamed over it, so that a reader, a stop or a
// crash never sees a part of it, also when it replaces the input file. A write that fails is fatal: the
// sieve's output would be lost, and the checkpoint is removed only after it.
#include "merrowin/abc_file.h"

#include <cstdio>

#include "merrowin/line_fields.h"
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
uint64_t given_start;      // -p, 0 when not given
uint64_t header_p;         // the header's "Sieved to" value, 0 when it has none

[[noreturn]] void refuse(const char *reason) {
  error("Line %d: %s in input file `%s'.", line_number, reason, reading_file);
}

// The "Sieved to" value of the header.
void apply_header_p(ull p) {
  header_p = p;
  if (given_start != 0 && given_start != p)
    warning("--pmin=%llu from command line overrides pmin=%llu from `%s'", static_cast<ull>(given_start), p,
            reading_file);
}

// The checks of the numbers, on every line and in every header form.
uint32_t exponent(const number_field &f) {
  if (f.negative || (!f.huge && f.value < 2)) refuse("n too small in n*b^n+c");
  if (!f.fits_u32()) refuse("n too large in n*b^n+c");
  return static_cast<uint32_t>(f.value);
}

uint32_t base_of(const number_field &f) {
  if (f.negative || (!f.huge && f.value < 2)) refuse("b too small in n*b^n+c");
  if (!f.fits_u32()) refuse("b too large in n*b^n+c");
  return static_cast<uint32_t>(f.value);
}

int32_t sign_of(const number_field &f) {
  if (!f.is_unit()) refuse("|c| != 1 in n*b^n+c");
  return f.negative ? -1 : +1;
}

// The count numbers of a data line. A line with fewer, with more than white space after them, or longer
// than the line buffer (whose pieces would read as lines of their own) is refused.
void read_fields(const char *line, number_field *fields, int count) {
  if (data_line_cut()) refuse("Line longer than 255 characters");
  for (int i = 0; i < count; i++) {
    fields[i] = read_number(line);
    if (!fields[i].present) refuse("Malformed line");
  }
  if (!only_blanks(line)) refuse("Malformed line");
}

// A number of the header, at the offset sscanf's %n recorded for it.
number_field header_number(const char *header, int offset) {
  const char *text = header + offset;
  return read_number(text);
}

void apply_header_p(const char *header, int offset) {
  number_field p = header_number(header, offset);
  if (p.huge) refuse("Sieved to value too large");
  apply_header_p(p.value);
}

// ABC $a*$b^$a$c: lines "n b c".
void read_general(FILE *f) {
  bool first = true;
  while (char *line = next_data_line(f)) {
    number_field x[3];
    read_fields(line, x, 3);
    uint32_t n = exponent(x[0]);
    uint32_t b = base_of(x[1]);
    if (first) {
      first = false;
      if (base_opt == 0) b_term = b;
      int32_t c = sign_of(x[2]);
      if (b == b_term) add_term(n, c);
      continue;
    }
    if (b == b_term) {
      add_term(n, sign_of(x[2]));
    } else if (base_opt == 0) {
      refuse("mismatched b in n*b^n+c");
    }
  }
}

// A fixed-base header: true when the file's base is the one to sieve (else no term is read).
bool take_base(uint32_t base) {
  if (base_opt != 0 && base_opt != base) return false;
  b_term = base;
  return true;
}

// ABC $a*B^$a+1 or -1: lines "n".
void read_fixed_sign(FILE *f, int32_t c) {
  while (char *line = next_data_line(f)) {
    number_field n;
    read_fields(line, &n, 1);
    add_term(exponent(n), c);
  }
}

// ABC $a*B^$a$b: lines "n c".
void read_line_sign(FILE *f) {
  while (char *line = next_data_line(f)) {
    number_field x[2];
    read_fields(line, x, 2);
    uint32_t n = exponent(x[0]);
    add_term(n, sign_of(x[1]));
  }
}

// The header decides the form; sscanf matches its letters, and the offsets its %n record let every
// number be read again exactly.
void read_terms(FILE *f) {
  char *header = next_data_line(f);
  // Nothing but blank lines and remarks, or nothing readable at all.
  if (header == nullptr) refuse(ferror(f) ? "Read error" : "Invalid ABC header");
  if (data_line_cut()) refuse("Line longer than 255 characters");
  char l1, l2, l3, l4;
  unsigned base;
  int c;
  ull p;
  int base_at = 0, c_at = 0, p_at = 0;
  int got = sscanf(header, "ABC $%c*$%c^$%c$%c //%*[^0-9]%n%llu", &l1, &l2, &l3, &l4, &p_at, &p);
  if (got == 4 || got == 5) {
    if (l1 != 'a' || l2 != 'b' || l3 != 'a' || l4 != 'c') refuse("Wrong ABC format");
    if (got == 5) apply_header_p(header, p_at);
    read_general(f);
    return;
  }
  if (got != 1) refuse("Invalid ABC header");
  got = sscanf(header, "ABC $%c*%n%u^$%c%n%d //%*[^0-9]%n%llu", &l1, &base_at, &base, &l2, &c_at, &c, &p_at, &p);
  if (got == 4 || got == 5) {
    if (got == 5) apply_header_p(header, p_at);
    if (l1 != 'a' || l2 != 'a') refuse("Wrong ABC format");
    if (!take_base(base_of(header_number(header, base_at)))) return;
    read_fixed_sign(f, sign_of(header_number(header, c_at)));
    return;
  }
  if (got != 3) refuse("Invalid ABC header");
  got = sscanf(header, "ABC $%c*%n%u^$%c%*[+$]%c //%*[^0-9]%n%llu", &l1, &base_at, &base, &l2, &l3, &p_at, &p);
  if (got != 4 && got != 5) refuse("Invalid ABC header");
  if (got == 5) apply_header_p(header, p_at);
  if (l1 != 'a' || l2 != 'a' || l3 != 'b') refuse("Wrong ABC format");
  if (!take_base(base_of(header_number(header, base_at)))) return;
  read_line_sign(f);
}

}  // namespace

uint64_t read_abc_file(const char *name, uint64_t given_pmin) {
  if (base_opt != 0) b_term = base_opt;
  reading_file = name;
  given_start = given_pmin;
  header_p = 0;
  FILE *f = safe_fopen(name, "r", error);
  read_terms(f);
  if (ferror(f)) refuse("Read error");
  safe_fclose(f, name);
  uint32_t total = total_terms();
  report(1, "Read %u term%s n*%u^n%s from ABC file `%s'.", total, total == 1 ? "" : "s", b_term, sign_text(), name);
  return header_p;
}

void write_abc_file(int level, uint64_t p, const char *name) {
  if (name == nullptr) return;
  FILE *f = safe_fopen(replacement_name(name).c_str(), "w", nullptr);
  if (f == nullptr) error("Failed to open output file `%s'.", name);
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
  if (!commit_replacement(f, name)) error("Writing to file `%s' failed.", name);
  report(level, "Wrote %u term%s n*%u^n%s to ABC file `%s'.", written, written == 1 ? "" : "s", b_term, sign_text(),
         name);
}
