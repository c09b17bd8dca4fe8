// The option values of quorvel-tool's commands. A bad value ends the program with the suite's message
// "-p 12x: argument is malformed." (or the long form of the option, as it was given).
#pragma once
#include <cstdint>
#include <vector>

// An unsigned number up to limit in C syntax (decimal, 0x hexadecimal, leading 0 octal), optionally
// followed by e or E and a power of ten, as the sieves read -p and -P: 25e9 is 25*10^9.
uint64_t number_argument(int code, const char *arg, uint64_t limit);

// A list of values and ranges, "3,5,11-99", each value up to limit; the ranges in increasing order.
struct value_range {
  uint64_t first, last;
};
std::vector<value_range> range_list_argument(int code, const char *arg, uint64_t limit);
