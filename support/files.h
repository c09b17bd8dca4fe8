// Text files: opening with a chosen reporter, closing, line-numbered reading of data lines,
// the command-line file and per-process file names.
#pragma once
#include <cstdio>

// The reporter called when an open fails: warning, error, or none (nullptr).
using reporter_fn = void (*)(const char *fmt, ...);

extern int line_number;  // lines read by next_data_line since the last safe_fopen

FILE *safe_fopen(const char *name, const char *mode, reporter_fn reporter);
void safe_fclose(FILE *stream, const char *name);

// The next line that is not blank and not a '#' comment, leading blanks removed (its line end kept), or
// none at the end of the file. Lines longer than 255 characters are read in pieces, each counted as a line;
// the pieces of an over-long comment line are skipped with it.
char *next_data_line(FILE *stream);
// Whether the text next_data_line returned last is only the first piece of a longer line (a reader that
// takes whole lines refuses it, instead of reading its pieces as lines of their own).
bool data_line_cut();
// Reads past the other pieces of a line that data_line_cut() reports as cut.
void skip_cut_line(FILE *stream);

// Fatal "Line %d: ..." error; format_name may be none.
[[noreturn]] void line_error(const char *message, const char *format_name, const char *file_name);

// Replaces the arguments by the words of the first line of file_name, when that file exists and
// holds any. Called only when the program got no arguments.
void read_command_line_file(int *argc, char ***argv, const char *file_name);

// "base-uid.extension", or "base.extension" without a uid; newly allocated.
char *make_file_name(const char *base, const char *extension, const char *uid);
