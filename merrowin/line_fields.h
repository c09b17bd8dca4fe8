// The decimal numbers of merrowin's text lines (ABC data lines and headers, known-factor lines), read
// exactly. sscanf's %u and %d wrap a number that does not fit (4294967296 reads as 0, -5 as 4294967291),
// which would make a wrong term out of a bad line; here a number keeps its sign and tells when it is too
// large, so that the reader can refuse the line.
#pragma once
#include <cstdint>

struct number_field {
  bool present = false;   // digits were found
  bool negative = false;  // a '-' stood before them
  bool huge = false;      // the value does not fit in 64 bits
  uint64_t value = 0;     // the digits' value (meaningless when huge)

  bool fits_u32() const { return present && !negative && !huge && value <= UINT32_MAX; }
  bool fits_u64() const { return present && !negative && !huge; }
  // The value +1 or -1.
  bool is_unit() const { return present && !huge && value == 1; }
};

// Reads a number at s as sscanf would (white space, then an optional sign, then digits) and moves s past it;
// without digits, s stays and the field is not present.
number_field read_number(const char *&s);
// Reads a number as above; true when it fits in 32 bits unsigned (then value holds it).
bool read_u32(const char *&s, uint32_t &value);
// Moves s past c when s is at c.
bool read_char(const char *&s, char c);
// Whether only white space is left.
bool only_blanks(const char *s);
