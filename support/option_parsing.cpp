// The command-line parsers' shared pieces: the scan, rejected options, bad option arguments, numbers.
#include "support/option_parsing.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/number_syntax.h"
#include "support/output.h"

namespace {

// The tables of the scan in progress, and the entry getopt_long last matched a long option with (0 until one
// is used).
const struct option *scan_long_options = nullptr;
int option_index = 0;

// Of several names sharing a val, the earliest in the table is returned.
const struct option *long_option_with(const struct option *long_options, int code) {
  for (const struct option *o = long_options; o->name != nullptr; o++)
    if (o->val == code) return o;
  return nullptr;
}

// After getopt_long returned '?' or ':' for token (the argument it was looking at, or none).
void report_rejected_option(const char *token, const char *short_options, const struct option *long_options) {
  // getopt_long sets optopt to 0 for a long name it does not know, so only the token can show what
  // was typed.
  if (optopt == 0) {
    printf("Unrecognised option `%s'.\n", token != nullptr ? token : "?");
    return;
  }
  // strchr converts its argument to char, so without the bound a code such as 353 would be found
  // as 97, the letter a.
  const char *letter = optopt < 256 ? strchr(short_options, optopt) : nullptr;
  const struct option *o = long_option_with(long_options, optopt);
  bool long_token = token != nullptr && strncmp(token, "--", 2) == 0;
  // For a known long option optopt holds its val both when an argument was given needlessly and
  // when one is missing; has_arg tells the two apart.
  if (long_token && o != nullptr && o->has_arg == no_argument) {
    printf("Option `--%s' does not take an argument.\n", o->name);
  } else if (letter != nullptr && letter[1] == ':' && !long_token) {
    printf("Option `-%c' requires an argument.\n", optopt);
  } else if (long_token && o != nullptr) {
    printf("Option `--%s' requires an argument.\n", o->name);
  } else {
    printf("Unrecognised option `-%c'.\n", optopt);
  }
}

}  // namespace

// Options ahead of a rejected one have already gone through handle when -1 comes back.
int scan_options(int argc, char **argv, const char *short_options, const struct option *long_options,
                 void (*handle)(int code, const char *arg)) {
  optind = 0;  // a full restart of getopt's scan
  opterr = 0;
  option_index = 0;
  scan_long_options = long_options;
  for (;;) {
    int code = getopt_long(argc, argv, short_options, long_options, &option_index);
    if (code == -1) return optind;
    if (code == '?' || code == ':') {
      report_rejected_option(optind > 0 && optind <= argc ? argv[optind - 1] : nullptr, short_options, long_options);
      return -1;
    }
    handle(code, optarg);
  }
}

void bad_argument(int code, const char *arg, const char *reason) {
  // getopt_long writes option_index only for long options, so after a short one it may still point
  // at an earlier entry; comparing val with code passes over an entry with another val.
  if (scan_long_options != nullptr && scan_long_options[option_index].val == code)
    error("--%s %s: argument %s.", scan_long_options[option_index].name, arg, reason);
  error("-%c %s: argument %s.", code, arg, reason);
}

uint32_t parse_unsigned(const char *arg) {
  const char *text = arg;
  while (*text == ' ' || *text == '\t') text++;
  // The sign is taken off here because strtoull would negate in 64 bits: -2 would become 2^64 - 2
  // and saturate, where the 32-bit result is 4294967294.
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') text++;
  errno = 0;
  unsigned long long value = strtoull(text, nullptr, 0);
  if (errno == ERANGE || value > UINT32_MAX) return UINT32_MAX;
  return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value)) : static_cast<uint32_t>(value);
}

// bad_argument does not return, so r.end is looked at only once a range error is excluded.
uint64_t parse_number(int code, const char *arg, uint64_t limit) {
  number_reading r = read_number(arg, limit);
  if (r.error == number_error::out_of_range) bad_argument(code, arg, "is out of range");
  if (r.error == number_error::malformed || *r.end != '\0') bad_argument(code, arg, "is malformed");
  return r.value;
}
