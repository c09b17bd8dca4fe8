// Appending one line to a text file so that the line is there whole or not at all. A full disk can take the
// first bytes of a line and refuse the rest; such a torn line is cut away again at once, and a torn line left
// behind by a process that died in the middle of a write is cut away before the next line goes after it, so
// that no line ever runs on into another (a factor line that does that reads as a wrong factor).
#pragma once
#include "support/files.h"

enum class append_result { written, not_opened, not_written };

// Opens file_name for appending (reporter as for safe_fopen), first cuts an unterminated last line with a
// warning naming the file, appends line (which ends with its line end) and closes it again. When the write,
// the flush or the close fails, the file is cut back to its length before the line: not_written.
append_result append_line(const char *file_name, const char *line, reporter_fn reporter);
