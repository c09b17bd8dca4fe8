// Reader of dat files: header lines up to the first "k=K" line are skipped; after it, each number line is
// an exponent of the current sequence K*2^n+c, absolute or, with a leading '+', a difference from the
// previous one. Exponents end up sorted without repeats, whatever order the file gives them in.
#include "quorvel/dat_file.h"

#include <cstdio>
#include <cstring>

#include "quorvel/sequences.h"
#include "quorvel/term_numbers.h"
#include "support/files.h"
#include "support/output.h"
#include "support/settings.h"

uint32_t read_dat_file(const char *file_name, int32_t c) {
  b_term = 2;
  FILE *f = safe_fopen(file_name, "r", error);
  uint32_t first_seq = seq_count;
  bool in_sequence = false;
  uint32_t current = 0;
  uint64_t previous = 0;
  while (const char *line = next_data_line(f)) {
    uint32_t number;
    number_scan scan = scan_number(line, &number);
    if (scan != no_number) {
      if (!in_sequence) continue;  // header lines such as the sieve depth
      if (scan == number_wraps) line_error("Malformed line", "dat", file_name);
      uint64_t n = line[0] == '+' ? previous + number : number;
      if (n > UINT32_MAX) line_error("Malformed line", "dat", file_name);
      add_exponent(current, static_cast<uint32_t>(n));
      previous = n;
    } else if (strncmp(line, "k=", 2) == 0 && scan_number(line + 2, &number) == number_ok) {
      current = new_sequence(number, c);
      in_sequence = true;
      previous = 0;
    } else {
      line_error("Malformed line", "dat", file_name);
    }
  }
  if (ferror(f)) line_error("Read error", "dat", file_name);
  safe_fclose(f, file_name);

  sort_exponents();
  uint32_t sequences = seq_count - first_seq, terms = 0;
  for (uint32_t i = first_seq; i < seq_count; i++) terms += SEQ[i].ncount;
  printf("Read %u term%s for %u sequence%s from dat format file `%s'.\n", terms, terms == 1 ? "" : "s",
         sequences, sequences == 1 ? "" : "s", file_name);
  return terms;
}
