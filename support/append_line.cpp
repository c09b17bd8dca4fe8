// Whole-line appends to the factors, duplicates and status files (see append_line.h). The check of the end
// costs an fstat and, for a file that is not empty, a second open, a one-byte read and a close per line,
// beside the open, write and close that every line has anyway; lines are written once per factor found.
#include "support/append_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/output.h"

namespace {

// The file's length, or -1 for what is not a regular file (a pipe or a terminal cannot be cut back); ends
// tells whether its last byte is a line end (an empty file counts as ended).
off_t current_length(FILE *stream, const char *file_name, bool *ends) {
  *ends = true;
  struct stat st;
  if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (st.st_size == 0) return 0;
  // The stream is write-only: a second descriptor reads the end.
  int in = open(file_name, O_RDONLY | O_CLOEXEC);
  if (in >= 0) {
    char last = '\n';
    if (pread(in, &last, 1, st.st_size - 1) == 1) *ends = last == '\n';
    close(in);
  }
  return st.st_size;
}

}  // namespace

append_result append_line(const char *file_name, const char *line, reporter_fn reporter) {
  FILE *f = safe_fopen(file_name, "a", reporter);
  if (f == nullptr) return append_result::not_opened;
  bool ends = true;
  off_t before = current_length(f, file_name, &ends);
  // A last line without its line end (written by hand or by another program, or torn by a crash) is kept
  // as it is, named so that a torn one can be looked at; the new line starts on a line of its own.
  std::string text = ends ? std::string(line) : "\n" + std::string(line);
  // A full disk may show only at the flush or the close: each counts as a failed write.
  bool ok = fputs(text.c_str(), f) >= 0;
  ok = fflush(f) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  if (ok) {
    if (!ends) warning("The last line of `%s' had no line end; one was added.", file_name);
    return append_result::written;
  }
  // Only what this call wrote is cut, by name since the stream is gone: nobody else writes this file while
  // this instance holds its lock.
  if (before >= 0) {
    int cut = truncate(file_name, before);
    (void)cut;
  }
  return append_result::not_written;
}
