// Factor lines read back (see factor_lines.h). The file is read once per range start, a line at a time; each
// line inside the range costs one exponentiation modulo its p, so that a line that is not a true factor (an
// edited or damaged file) cannot remove a term from the sieve. Measured (bench/factor_lines_bench, x86-64,
// n from 10^6 to 5*10^6, a loaded 15-core machine): 0.32 to 0.40 us per line inside the range, 0.07 to 0.09 us
// per line outside it, so a million lines cost well under a second at a range's start.
#include "support/factor_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/mod64.h"
#include "support/output.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An unsigned decimal number at s, at most max; s moves past it.
bool take_number(const char *&s, uint64_t max, uint64_t *value) {
  if (!is_digit(*s)) return false;
  uint64_t v = 0;
  for (; is_digit(*s); s++) {
    auto d = static_cast<uint64_t>(*s - '0');
    if (v > (max - d) / 10) return false;
    v = v * 10 + d;
  }
  *value = v;
  return true;
}

void skip_blanks(const char *&s) {
  while (*s == ' ' || *s == '\t') s++;
}

// "k*b^n+c", "k*b^n-c", "b^n+k" or "b^n-k" at s.
bool take_term(const char *&s, factor_record *f) {
  uint64_t first = 0, b = 0, n = 0, last = 0;
  if (!take_number(s, UINT32_MAX, &first)) return false;
  f->dual = *s != '*';
  if (f->dual) {
    b = first;
    first = 1;
  } else if (!take_number(++s, UINT32_MAX, &b)) {
    return false;
  }
  if (*s != '^' || !take_number(++s, UINT64_MAX, &n)) return false;
  char sign = *s;
  if ((sign != '+' && sign != '-') || !take_number(++s, UINT32_MAX, &last)) return false;
  f->k = static_cast<uint32_t>(first);
  f->b = static_cast<uint32_t>(b);
  f->n = n;
  f->c = sign == '+' ? static_cast<int64_t>(last) : -static_cast<int64_t>(last);
  return true;
}

// Nothing but blanks and the line end from s on.
bool at_line_end(const char *s) {
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') s++;
  return *s == '\0';
}

std::string shown(const std::string &line) { return line.substr(0, line.find_first_of("\r\n")); }

}  // namespace

bool parse_factor_line(const char *line, factor_record *out) {
  factor_record f = {};
  const char *s = line;
  skip_blanks(s);
  if (*s == '(') {
    if (!take_term(++s, &f) || *s != ')' || *++s != '%' || !take_number(++s, UINT64_MAX, &f.p)) return false;
  } else {
    if (!take_number(s, UINT64_MAX, &f.p)) return false;
    skip_blanks(s);
    if (*s != '|') return false;
    skip_blanks(++s);
    if (!take_term(s, &f)) return false;
  }
  if (!at_line_end(s)) return false;
  *out = f;
  return true;
}

bool factor_divides(const factor_record &f) {
  const uint64_t p = f.p;
  if (p < 3 || p % 2 == 0 || p >= (1ULL << 56)) return false;
  mod64_init(p);
  uint64_t t = mulmod64(powmod64(f.b % p, f.n), f.k % p);
  uint64_t minus_c = f.c >= 0 ? (p - static_cast<uint64_t>(f.c) % p) % p : static_cast<uint64_t>(-f.c) % p;
  return t == minus_c;
}

std::vector<factor_record> read_factor_lines(const char *file_name, uint64_t lo, uint64_t hi) {
  std::vector<factor_record> found;
  // Without blocking: a named pipe in the factors file's place has nothing to read back.
  int fd = open(file_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return found;
  struct stat st;
  FILE *f = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "r") : nullptr;
  if (f == nullptr) {
    close(fd);
    return found;
  }
  char *buffer = nullptr;
  size_t capacity = 0;
  ssize_t length;
  while ((length = getline(&buffer, &capacity, f)) > 0) {
    if (buffer[length - 1] != '\n') break;
    factor_record r;
    if (!parse_factor_line(buffer, &r) || r.p < lo || r.p > hi) continue;
    if (factor_divides(r))
      found.push_back(r);
    else
      warning("Ignoring a factor that does not divide in `%s': %s", file_name, shown(buffer).c_str());
  }
  free(buffer);
  fclose(f);
  return found;
}

bool last_line_is(const char *file_name, const char *text) {
  const std::string line = std::string(text) + "\n";
  FILE *f = fopen(file_name, "r");
  if (f == nullptr) return false;
  // The line and the line end before it, when there is one.
  long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
  long want = static_cast<long>(line.size());
  bool whole_file = size == want;
  std::string tail(line.size() + 1, '\0');
  bool read = size > want ? fseek(f, size - want - 1, SEEK_SET) == 0 && fread(tail.data(), 1, tail.size(), f) == tail.size()
                          : whole_file && fseek(f, 0, SEEK_SET) == 0 && fread(tail.data() + 1, 1, line.size(), f) == line.size();
  fclose(f);
  if (!read) return false;
  return (whole_file || tail[0] == '\n') && tail.compare(1, std::string::npos, line) == 0;
}
