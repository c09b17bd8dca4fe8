// The first line of a work file: the current range A,B in units of 10^9, with every outcome of reading it.
#include "support/work_file.h"

#include <cstdio>

#include "support/files.h"
#include "support/output.h"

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
