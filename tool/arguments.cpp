// Option values: numbers with an optional power of ten, and lists of values and ranges.
#include "tool/arguments.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "support/option_parsing.h"

namespace {
// The number at text; *end is set past it. Bad text ends the program for the whole argument arg.
uint64_t scaled_number(int code, const char *arg, const char *text, const char **end, uint64_t limit) {
  if (*text < '0' || *text > '9') bad_argument(code, arg, "is malformed");
  char *after;
  errno = 0;
  unsigned long long value = strtoull(text, &after, 0);
  if (errno == ERANGE || value > limit) bad_argument(code, arg, "is out of range");
  if (*after == 'e' || *after == 'E') {
    const char *power_text = after + 1;
    if (*power_text < '0' || *power_text > '9') bad_argument(code, arg, "is malformed");
    errno = 0;
    unsigned long long power = strtoull(power_text, &after, 0);
    if (errno == ERANGE) bad_argument(code, arg, "is out of range");
    for (; power > 0 && value != 0; power--) {
      if (value > limit / 10) bad_argument(code, arg, "is out of range");
      value *= 10;
    }
  }
  *end = after;
  return value;
}
}  // namespace

uint64_t number_argument(int code, const char *arg, uint64_t limit) {
  const char *end;
  uint64_t value = scaled_number(code, arg, arg, &end, limit);
  if (*end != '\0') bad_argument(code, arg, "is malformed");
  return value;
}

std::vector<value_range> range_list_argument(int code, const char *arg, uint64_t limit) {
  std::vector<value_range> ranges;
  const char *at = arg;
  for (;;) {
    value_range r;
    r.first = r.last = scaled_number(code, arg, at, &at, limit);
    if (*at == '-') r.last = scaled_number(code, arg, at + 1, &at, limit);
    if (r.last < r.first) bad_argument(code, arg, "is malformed");
    ranges.push_back(r);
    if (*at == '\0') return ranges;
    if (*at != ',') bad_argument(code, arg, "is malformed");
    at++;
  }
}
