// Screen output, the log file, warnings and fatal errors.
// Everything goes to standard output; WARNING and ERROR lines also go to standard error when it is another
// file (compared by device and inode), where a BOINC client reads them. The screen holds at most one transient status line (report with newline 0), rewritten in place; every
// other line first covers or ends it. Each log line is appended and the file closed again at once, so the
// log survives a crash.
#pragma once
#include <cstdio>

extern const char *log_file_name;  // none until the driver sets it
extern int pending_length;         // characters of the status line now on screen without a line end

// newline 0: a transient status line (cut to 79 characters); otherwise a full line.
void report(int newline, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Appends a time-stamped line to the log file; prints it too when print is not 0.
void logger(int print, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// "WARNING: " and the message on the screen (and standard error, when apart) and in the log.
void warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// As warning with "ERROR: ", then exit status 1.
[[noreturn]] void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Ends a pending status line with a line feed.
void end_status_line();
