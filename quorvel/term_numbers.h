// Reading the unsigned decimal number that starts a line of a term file, the way sscanf "%u" finds one,
// but telling apart the values that "%u" would wrap: a minus sign or more than 32 bits.
#pragma once
#include <cctype>
#include <cstdint>

enum number_scan { no_number, number_ok, number_wraps };

inline number_scan scan_number(const char *text, uint32_t *value) {
  while (isspace(static_cast<unsigned char>(*text))) text++;
  bool negative = *text == '-';
  if (*text == '+' || *text == '-') text++;
  if (!isdigit(static_cast<unsigned char>(*text))) return no_number;
  // Digit by digit rather than strtoull: a term file is mostly such lines, and this is a third of its cost.
  uint64_t v = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    v = v * 10 + static_cast<uint32_t>(*text - '0');
    if (v > UINT32_MAX) return number_wraps;
  }
  if (negative) return number_wraps;
  *value = static_cast<uint32_t>(v);
  return number_ok;
}
