// The one syntax in which every program of the suite reads a number such as -p 25e9 or -p 1.5e9: an unsigned
// integer in C syntax (decimal, "0x" hexadecimal, leading "0" octal), or a decimal mantissa with a point
// ("1.5"), optionally followed by "e" or "E", an optional "+" and an unsigned exponent, also in C syntax, that
// multiplies it by ten that many times ("5e" is 5). The value must be a whole number: 1.5e9 and 2.25e3 are,
// 1.5e0 and 1.2345e3 are not. Kept apart from the option parsers, so that a program that only judges a
// command line (the wrapper) reads numbers exactly as the sieves do.
#pragma once
#include <cstdint>

enum class number_error { none, malformed, out_of_range };

struct number_reading {
  uint64_t value;     // when error is none
  const char *end;    // the first character after the number (after the exponent, if any)
  number_error error;
};

// The number at the start of text (blanks and tabs before it skipped), at most limit. Stops at the first
// character that cannot continue it, so that a caller decides what may follow. out_of_range: a conversion
// overflows, the value is above limit, or a multiplication by ten would pass it; malformed: no number
// starts the text, no digits follow an "e" that does not end the text, or the value is not whole. The
// integer part's overflow is told before anything after it, as the sieves always have.
number_reading read_number(const char *text, uint64_t limit);
