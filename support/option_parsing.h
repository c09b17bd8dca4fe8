// What both sieve programs' command-line parsers share: the diagnostics (a rejected option is described on
// standard output, where these programs print everything; getopt's own text would go to standard error, and
// a bad option argument ends the program with the long or the short form of the option's name), and the
// reading of plain unsigned option values.
#pragma once
#include <getopt.h>

#include <cstdint>

// After getopt_long returned '?' or ':' for token (the argument it was looking at, or none).
void report_rejected_option(const char *token, const char *short_options, const struct option *long_options);

// Fatal "--%s %s: argument %s." when the long option getopt_long last reported (option_index; 0 until one
// is used) has this code, else "-%c %s: argument %s.".
[[noreturn]] void bad_option_argument(const struct option *long_options, int option_index, int code, const char *arg,
                                      const char *reason);

// An unsigned 32-bit value as strtoul gives it on the 32-bit target (base 0, trailing text ignored, a value
// beyond 32 bits saturated), the same on every build.
uint32_t parse_unsigned(const char *arg);
