// The list values of quorvel-tool's options (single numbers are read by parse_number, as the sieves read
// them). A bad value ends the program with the suite's message "-k 3,x: argument is malformed." (or the long
// form of the option, as it was given).
#pragma once
#include <cstdint>
#include <vector>

// A list of values and ranges, "3,5,11-99" or "1e3-1.5e3", each value up to limit; the ranges in
// increasing order.
struct value_range {
  uint64_t first, last;
};
std::vector<value_range> range_list_argument(int code, const char *arg, uint64_t limit);
