// Whole-file rewrites through a temporary file in the same directory and a rename over the old file.
#include "quorvel/replace_file.h"

#include "support/alloc.h"
#include "support/files.h"
#include "support/output.h"

namespace {
// Beside the file, so that the rename stays within one file system.
char *temp_name_of(const char *file_name) { return make_file_name(file_name, "tmp", nullptr); }
}  // namespace

FILE *begin_replacement(const char *file_name) {
  char *temp = temp_name_of(file_name);
  FILE *stream = safe_fopen(temp, "w", error);
  safe_free(temp);
  return stream;
}

void end_replacement(FILE *stream, const char *file_name) {
  char *temp = temp_name_of(file_name);
  bool ok = fflush(stream) == 0 && ferror(stream) == 0;
  ok = fclose(stream) == 0 && ok;
  ok = ok && rename(temp, file_name) == 0;
  if (!ok) {
    remove(temp);
    error("Writing to file `%s' failed.", file_name);
  }
  safe_free(temp);
}

void abandon_replacement(FILE *stream, const char *file_name) {
  fclose(stream);
  char *temp = temp_name_of(file_name);
  remove(temp);
  safe_free(temp);
}
