// Lists of values and ranges, each value a number in the suite's syntax (support/number_syntax.h).
#include "tool/arguments.h"

#include "support/number_syntax.h"
#include "support/option_parsing.h"

namespace {
// The number at text; *end is set past it. Bad text ends the program for the whole argument arg.
uint64_t list_number(int code, const char *arg, const char *text, const char **end, uint64_t limit) {
  number_reading r = read_number(text, limit);
  if (r.error == number_error::out_of_range) bad_argument(code, arg, "is out of range");
  if (r.error == number_error::malformed) bad_argument(code, arg, "is malformed");
  *end = r.end;
  return r.value;
}
}  // namespace

std::vector<value_range> range_list_argument(int code, const char *arg, uint64_t limit) {
  std::vector<value_range> ranges;
  const char *at = arg;
  for (;;) {
    value_range r;
    r.first = r.last = list_number(code, arg, at, &at, limit);
    if (*at == '-') r.last = list_number(code, arg, at + 1, &at, limit);
    if (r.last < r.first) bad_argument(code, arg, "is malformed");
    ranges.push_back(r);
    if (*at == '\0') return ranges;
    if (*at != ',') bad_argument(code, arg, "is malformed");
    at++;
  }
}
