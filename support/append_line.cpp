// Whole-line appends to the factors, duplicates and status files (see append_line.h). The check of the end
// costs an fstat and, for a file that is not empty, a second open, a one-byte read and a close per line,
// beside the open, write and close that every line has anyway; lines are written once per factor found.
#include "support/append_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/output.h"

namespace {

// The length of the file up to and including its last line end (0 when it has none), or -1 when it cannot
// be read.
off_t complete_length(int fd, off_t size) {
  char block[256];
  off_t end = size;
  while (end > 0) {
    off_t start = end > static_cast<off_t>(sizeof block) ? end - static_cast<off_t>(sizeof block) : 0;
    if (pread(fd, block, static_cast<size_t>(end - start), start) != end - start) return -1;
    for (off_t i = end - start; i > 0; i--)
      if (block[i - 1] == '\n') return start + i;
    end = start;
  }
  return 0;
}

// Cuts an unterminated last line; returns the file's length afterwards, or -1 for what is not a regular file
// (a pipe or a terminal cannot hold a torn line and cannot be cut).
off_t cut_torn_tail(FILE *stream, const char *file_name) {
  struct stat st;
  if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (st.st_size == 0) return 0;
  // The stream is write-only: a second descriptor reads the end.
  int in = open(file_name, O_RDONLY | O_CLOEXEC);
  if (in < 0) return st.st_size;
  char last = '\n';
  off_t length = st.st_size;
  if (pread(in, &last, 1, length - 1) == 1 && last != '\n') {
    off_t whole = complete_length(in, length);
    if (whole >= 0 && ftruncate(fileno(stream), whole) == 0) {
      warning("Cut an unterminated last line (left by an unfinished write) from `%s'.", file_name);
      length = whole;
    }
  }
  close(in);
  return length;
}

}  // namespace

append_result append_line(const char *file_name, const char *line, reporter_fn reporter) {
  FILE *f = safe_fopen(file_name, "a", reporter);
  if (f == nullptr) return append_result::not_opened;
  off_t before = cut_torn_tail(f, file_name);
  // A full disk may show only at the flush or the close: each counts as a failed write.
  bool ok = fputs(line, f) >= 0;
  ok = fflush(f) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  if (ok) return append_result::written;
  // By name, since the stream is gone: nobody else writes this file while this instance holds its lock.
  // Should the cut fail too, the next append cuts the torn line.
  if (before >= 0) {
    int cut = truncate(file_name, before);
    (void)cut;
  }
  return append_result::not_written;
}
