// Rewriting a text file whole: the new text goes to a temporary file beside it, which then replaces the file
// in one rename, so that a stop at any moment leaves either the old or the new text and never a part of it.
#pragma once
#include <cstdio>

// Opens "<file_name>.tmp" for writing (fatal when it cannot be created).
FILE *begin_replacement(const char *file_name);
// Closes the new text and puts it in place; fatal "Writing to file `%s' failed." when any of it could not be
// written (the old file then stays as it was).
void end_replacement(FILE *stream, const char *file_name);
// Drops the new text; the old file stays as it was.
void abandon_replacement(FILE *stream, const char *file_name);
