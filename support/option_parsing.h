// What both sieve programs' command-line parsers share: the getopt_long scan and its diagnostics (a rejected
// option is described on standard output, where these programs print everything; getopt's own text would go
// to standard error, and a bad option argument ends the program with the long or the short form of the
// option's name), and the reading of numbers: plain unsigned values, and the numbers with their optional
// power of ten (the bounds, quorvel's -S, merrowin's -s).
#pragma once
#include <getopt.h>

#include <cstdint>

// One scan of argv by getopt_long from its first argument (so a parser can run again): handle(code, optarg)
// for every option in turn. Returns the index of the first argument that is no option, or -1 after a
// rejected option has been described.
int scan_options(int argc, char **argv, const char *short_options, const struct option *long_options,
                 void (*handle)(int code, const char *arg));

// During a scan, for the option being handled: fatal "--%s %s: argument %s." when it was given in its long
// form, else "-%c %s: argument %s.".
[[noreturn]] void bad_argument(int code, const char *arg, const char *reason);

// An unsigned 32-bit value as strtoul gives it on the 32-bit target (base 0, trailing text ignored, a value
// beyond 32 bits saturated), the same on every build.
uint32_t parse_unsigned(const char *arg);

// A number in the suite's syntax (support/number_syntax.h: 25e9, 1.5e9, 0x1F), at most limit, and nothing
// after it. Ends the program through bad_argument with "is out of range" when a conversion overflows, the
// number is above limit or a multiplication by ten would pass it, and with "is malformed" when no number
// starts the text, the value is not whole or anything follows the number.
uint64_t parse_number(int code, const char *arg, uint64_t limit);
