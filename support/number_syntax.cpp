// Numbers in the suite's one syntax (see number_syntax.h). The digits are read here rather than by strtoull,
// which would also take a sign ("-5" as 2^64-5) and white space inside the number.
#include "support/number_syntax.h"

namespace {

int digit_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return 99;
}

bool is_decimal(char ch) { return ch >= '0' && ch <= '9'; }

// value = value * base + digit within 64 bits; false (value untouched) when it would overflow.
bool append_digit(uint64_t &value, unsigned base, int digit) {
  if (value > (UINT64_MAX - static_cast<unsigned>(digit)) / base) return false;
  value = value * base + static_cast<unsigned>(digit);
  return true;
}

// An unsigned integer in C syntax at text, as strtoull with base 0 reads one (no sign, no blanks): "0x"
// needs a hexadecimal digit after it to count, else the number is the 0. *digits tells whether there was one.
const char *read_integer(const char *text, uint64_t &value, bool &overflow, bool &digits) {
  value = 0;
  overflow = false;
  digits = false;
  unsigned base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && digit_value(text[2]) < 16) {
    base = 16;
    text += 2;
  } else if (text[0] == '0') {
    base = 8;
  }
  for (; digit_value(*text) < static_cast<int>(base); text++) {
    digits = true;
    if (!overflow && !append_digit(value, base, digit_value(*text))) overflow = true;
  }
  return text;
}

}  // namespace

number_reading read_number(const char *text, uint64_t limit) {
  while (*text == ' ' || *text == '\t') text++;
  const char *at = text;
  while (is_decimal(*at)) at++;
  uint64_t mantissa = 0;
  bool mantissa_overflow = false;
  unsigned fraction_digits = 0;  // after the point, without its trailing zeros
  if (*at == '.') {
    // A decimal mantissa: every digit counts in base ten, the integer part's overflow first.
    bool digits = false;
    for (at = text; is_decimal(*at); at++) {
      digits = true;
      if (!append_digit(mantissa, 10, *at - '0')) return {0, at, number_error::out_of_range};
    }
    at++;
    const char *fraction = at;
    while (is_decimal(*at)) at++;
    const char *fraction_end = at;
    while (fraction_end > fraction && fraction_end[-1] == '0') fraction_end--;
    digits = digits || at > fraction;
    if (!digits) return {0, at, number_error::malformed};
    for (const char *d = fraction; d < fraction_end; d++) {
      fraction_digits++;
      if (!mantissa_overflow && !append_digit(mantissa, 10, *d - '0')) mantissa_overflow = true;
    }
  } else {
    bool overflow, digits;
    at = read_integer(text, mantissa, overflow, digits);
    if (overflow || mantissa > limit) return {0, at, number_error::out_of_range};
    if (!digits) return {0, at, number_error::malformed};
  }
  uint64_t exponent = 0;
  if (*at == 'e' || *at == 'E') {
    at++;
    if (*at == '+') at++;
    bool overflow, digits;
    const char *exponent_text = at;
    at = read_integer(at, exponent, overflow, digits);
    if (overflow) return {0, at, number_error::out_of_range};
    // A bare "e" ending the text is a power of ten of 0 ("5e" is 5); anywhere else digits must follow it.
    if (!digits && (exponent_text[-1] == '+' || *at != '\0')) return {0, at, number_error::malformed};
  }
  if (exponent < fraction_digits) return {0, at, number_error::malformed};  // not a whole number
  if (mantissa_overflow) return {0, at, number_error::out_of_range};
  uint64_t value = mantissa;
  // Zero stays zero however large the exponent: stop before looping over it.
  for (exponent -= fraction_digits; exponent > 0 && value != 0; exponent--) {
    if (value > limit / 10) return {0, at, number_error::out_of_range};
    value *= 10;
  }
  if (value > limit) return {0, at, number_error::out_of_range};
  return {value, at, number_error::none};
}
