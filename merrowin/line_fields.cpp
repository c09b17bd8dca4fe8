// Exact reading of the decimal numbers of merrowin's text lines (see line_fields.h).
#include "merrowin/line_fields.h"

#include <cctype>

namespace {
// Parses by moving the caller's pointer past whatever was taken, so calls chain left to right
// along one line.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

number_field read_number(const char *&s) {
  number_field f;
  const char *p = s;
  while (isspace(static_cast<unsigned char>(*p))) p++;
  if (*p == '+' || *p == '-') f.negative = *p++ == '-';
  // A lone sign is dropped too: s has not moved yet.
  if (!is_digit(*p)) return number_field{};
  f.present = true;
  for (; is_digit(*p); p++) {
    unsigned digit = static_cast<unsigned>(*p - '0');
    // Tested before multiplying, which could wrap: after 1844674407370955161, digit 5 still fits
    // and 6 sets huge.
    if (f.value > (UINT64_MAX - digit) / 10) f.huge = true;
    f.value = f.value * 10 + digit;
  }
  s = p;
  return f;
}

bool read_u32(const char *&s, uint32_t &value) {
  number_field f = read_number(s);
  // On refusal s may already be past the digits, but value is untouched.
  if (!f.fits_u32()) return false;
  value = static_cast<uint32_t>(f.value);
  return true;
}

bool read_char(const char *&s, char c) {
  if (*s != c) return false;
  s++;
  return true;
}

bool only_blanks(const char *s) {
  while (isspace(static_cast<unsigned char>(*s))) s++;
  return *s == '\0';
}
