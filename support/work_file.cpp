// The first line of a work file: the current range A,B in units of 10^9, with every outcome of reading it.
#include "support/work_file.h"

#include <cstdio>

#include "support/files.h"
#include "support/output.h"
#include "support/replace_file.h"

bool read_work_range(const char *file_name, uint64_t *a, uint64_t *b, uint64_t b_limit) {
  FILE *f = safe_fopen(file_name, "r", error);
  unsigned long long x = 0, y = 0;
  int got = fscanf(f, "%llu%*[-,\t ]%llu", &x, &y);
  bool failed = ferror(f) != 0;
  safe_fclose(f, file_name);
  if (got == EOF && !failed) {
    report(1, "No more work in `%s'.", file_name);
    return false;
  }
  if (got == 0 || got == 1) error("Malformed first line in `%s'.", file_name);
  if (got != 2) error("Error while reading `%s'.", file_name);
  if (x >= y) error("Bad range %llu,%llu in `%s'.", x, y, file_name);
  if (y > b_limit) error("Range end %llu too high in `%s'.", y, file_name);
  *a = x;
  *b = y;
  return true;
}

void remove_first_range(const char *work_file_name, unsigned long long a, unsigned long long b) {
  FILE *in = safe_fopen(work_file_name, "r", error);
  unsigned long long x = 0, y = 0;
  // The same reading as the range reader, so that the line found is the one that was sieved.
  if (fscanf(in, "%llu%*[-,\t ]%llu", &x, &y) != 2 || x != a || y != b) {
    safe_fclose(in, work_file_name);
    return;
  }
  int c;
  do {
    c = getc(in);
  } while (c != EOF && c != '\n');
  FILE *out = begin_replacement(work_file_name);
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, in)) > 0)
    if (fwrite(block, 1, n, out) != n) break;
  if (ferror(in)) {
    abandon_replacement(out, work_file_name);
    error("Error while reading `%s'.", work_file_name);
  }
  safe_fclose(in, work_file_name);
  end_replacement(out, work_file_name);
}
