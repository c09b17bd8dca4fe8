// Replacing a file whole: the new text goes to "<name>.<pid>.tmp" beside it, is flushed to disk and then renamed over
// the old file, so that a stop, a crash or a power loss at any moment leaves either the old or the new text,
// never a part of it. The checkpoint, the work file, merrowin's ABC output file and the Sobistrator status
// and queue files are kept so. A name that is a symbolic link stands for the file the link ends at: that
// file is replaced (the temporary file goes beside it) and the link stays a link; the new file keeps the
// permission bits of the one it replaces.
#pragma once
#include <cstdio>
#include <string>

// "<file>.<pid>.tmp", file being where file_name's links end: beside it, so that the rename stays within one
// file system, and unique to the process, so that no other process writing the same file can mix its text
// into this one.
std::string replacement_name(const char *file_name);
// Flushes, syncs and closes the new text, then renames it over file_name. On any failure the temporary file
// is removed, the old file stays as it was, and the result is false.
bool commit_replacement(FILE *stream, const char *file_name);

// The quorvel files whose loss would lose work: opening the temporary file and committing it are fatal on
// failure ("Failed to open output file ..." and "Writing to file `%s' failed.").
FILE *begin_replacement(const char *file_name);
void end_replacement(FILE *stream, const char *file_name);
// Drops the new text; the old file stays as it was.
void abandon_replacement(FILE *stream, const char *file_name);
