// The task's result file: quorvel's factors file with CR LF line endings, or "no factors" when it found none.
#pragma once
#include <string>

#include "wrapper/task_names.h"

// Copies source to dest with every non-empty line ending in CR LF (empty lines are dropped; a CR already at a
// line's end stays, giving CR CR LF). False when a file cannot be opened, or a write, flush or close of dest
// fails: a partial copy must not pass for the result.
bool convert_line_endings(const std::string &source, const std::string &dest);

// Writes the ten characters "no factors", without a line end. False when the file cannot be written.
bool write_no_factors(const std::string &path);

// Writes the result file of a completed range and returns the status to finish with: 0, or -1 when the
// result could not be written whole.
int package_result(const task_paths &paths);
