// Reader of ABCD files: each header "ABCD k*b^$a+c [n0]" starts a sequence with its first exponent n0;
// the number lines that follow are differences from the previous exponent. The first header fixes the
// base and, unless -d did, the form (c = +/-1: k*b^n+/-1; else b^n+c with k = 1).
#include "quorvel/abcd_file.h"

#include <cstdio>

#include "quorvel/sequences.h"
#include "quorvel/term_numbers.h"
#include "support/files.h"
#include "support/output.h"
#include "support/settings.h"

namespace {
struct abcd_header {
  unsigned long long k, b, n, depth;
  long long c;
  int fields;
};

// The header's fields are read 64 bits wide so that a value that would wrap in 32 bits can be refused.
abcd_header scan_header(const char *line) {
  abcd_header h{};
  h.fields = sscanf(line, "ABCD %llu*%llu^$a%lld [%llu] // Sieved to %llu", &h.k, &h.b, &h.c, &h.n, &h.depth);
  return h;
}

bool header_in_range(const abcd_header &h) {
  return h.k <= UINT32_MAX && h.b <= UINT32_MAX && h.n <= UINT32_MAX && h.c >= INT32_MIN && h.c <= INT32_MAX;
}
}  // namespace

abcd_read read_abcd_file(const char *file_name, uint64_t given_pmin) {
  uint64_t start = given_pmin;  // the p the sieve is to start from, as far as the file is concerned
  uint64_t sieved_to = 0;
  FILE *f = safe_fopen(file_name, "r", error);
  bool form_fixed = dual_opt != 0;
  bool seen_header = false;
  uint32_t first_seq = seq_count;
  uint32_t current = 0;
  uint64_t running = 0;
  while (const char *line = next_data_line(f)) {
    uint32_t number;
    number_scan scan = scan_number(line, &number);
    if (scan != no_number) {
      if (!seen_header) {
        safe_fclose(f, file_name);
        return {0, 0};
      }
      running += number;
      if (scan == number_wraps || running > UINT32_MAX) line_error("Malformed line", "ABCD", file_name);
      add_exponent(current, static_cast<uint32_t>(running));
      continue;
    }

    abcd_header h = scan_header(line);
    if (h.fields != 4 && h.fields != 5) {
      if (!seen_header) {
        safe_fclose(f, file_name);
        return {0, 0};
      }
      line_error("Malformed line", "ABCD", file_name);
    }
    if (!header_in_range(h)) line_error("Malformed line", "ABCD", file_name);
    if (h.fields == 5) {
      if (start == 0)
        start = sieved_to = h.depth;
      else if (start != h.depth)
        warning("--pmin=%llu from command line overrides pmin=%llu from `%s'", static_cast<unsigned long long>(start),
                h.depth, file_name);
    }
    seen_header = true;

    if (h.b < 2) line_error("Invalid base", "ABCD", file_name);
    if (b_term == 0)
      b_term = static_cast<uint32_t>(h.b);
    else if (h.b != b_term)
      line_error("Mismatched base", "ABCD", file_name);
    if (!form_fixed) {
      dual_opt = (h.c == 1 || h.c == -1) ? 0 : 1;
      form_fixed = true;
    }
    if (!dual_opt) {
      if (h.c != 1 && h.c != -1) line_error("Not standard form k*b^n+/-1", "ABCD", file_name);
      current = new_sequence(static_cast<uint32_t>(h.k), static_cast<int32_t>(h.c));
    } else {
      if (h.k != 1) line_error("Not dual form b^n+/-k", "ABCD", file_name);
      current = h.c > 0 ? new_sequence(static_cast<uint32_t>(h.c), +1) : new_sequence(static_cast<uint32_t>(-h.c), -1);
    }
    running = h.n;
    add_exponent(current, static_cast<uint32_t>(running));
  }
  if (ferror(f)) line_error("Read error", "ABCD", file_name);
  safe_fclose(f, file_name);

  sort_exponents();
  uint32_t sequences = seq_count - first_seq, terms = 0;
  for (uint32_t i = first_seq; i < seq_count; i++) terms += SEQ[i].ncount;
  report(1, "Read %u term%s for %u sequence%s from ABCD format file `%s'.", terms, terms == 1 ? "" : "s", sequences,
         sequences == 1 ? "" : "s", file_name);
  return {terms, sieved_to};
}
