// Appending one line to a text file so that the line is there whole or not at all. A full disk can take the
// first bytes of a line and refuse the rest; such a torn line is cut away again at once, so that no line
// ever runs on into another (a factor line that does that reads as a wrong factor). Only what this process
// wrote and failed to write is cut: a last line without its line end that was there before (written by
// hand, or by another program) stays, and the new line goes after a line end, with a warning naming the file.
#pragma once
#include "support/files.h"

enum class append_result { written, not_opened, not_written };

// Opens file_name for appending (reporter as for safe_fopen), appends line (which ends with its line end),
// after a line end when the file's last byte is not one, and closes it again. When the write, the flush or
// the close fails, the file is cut back to its length before: not_written.
append_result append_line(const char *file_name, const char *line, reporter_fn reporter);
