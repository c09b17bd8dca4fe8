// Reading the unsigned decimal number that starts a line of a term file, the way sscanf "%u" finds one,
// but telling apart the values that "%u" would wrap: a minus sign or more than 32 bits.
#pragma once
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

enum number_scan { no_number, number_ok, number_wraps };

inline number_scan scan_number(const char *text, uint32_t *value) {
  while (isspace(static_cast<unsigned char>(*text))) text++;
  bool negative = *text == '-';
  if (*text == '+' || *text == '-') text++;
  if (!isdigit(static_cast<unsigned char>(*text))) return no_number;
  errno = 0;
  unsigned long long v = strtoull(text, nullptr, 10);
  if (errno == ERANGE || v > UINT32_MAX || negative) return number_wraps;
  *value = static_cast<uint32_t>(v);
  return number_ok;
}
