// Factor lines (see factor_lines.h): a strict reader over one line, the canonical text, and the check of a
// claim by direct exponentiation. The sieves read their factors file once per range start, a line at a time;
// each line inside the range costs one exponentiation modulo its p, so that a line that is not a true factor
// (an edited or damaged file) cannot remove a term from the sieve. Measured (bench/factor_lines_bench, x86-64,
// n from 10^6 to 5*10^6, a loaded 15-core machine, three runs alternated with the sieves' former reader of
// their own): 0.28 to 0.29 us per line inside the range, 0.056 to 0.058 us outside it (the former reader 0.27
// to 0.29 and 0.054 to 0.055), so a million lines cost well under a second at a range's start.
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

// A reader over one line; every step either consumes what it expects or fails.
struct cursor {
  std::string_view s;
  size_t at = 0;

  bool done() const { return at == s.size(); }
  void blanks() {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) at++;
  }
  bool literal(char ch) {
    if (at == s.size() || s[at] != ch) return false;
    at++;
    return true;
  }
  // Decimal digits of a value up to limit.
  bool number(uint64_t limit, uint64_t *value) {
    size_t start = at;
    uint64_t v = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      uint64_t digit = static_cast<uint64_t>(s[at] - '0');
      if (v > (limit - digit) / 10) return false;
      v = v * 10 + digit;
      at++;
    }
    *value = v;
    return at > start;
  }
  bool number32(uint32_t *value) {
    uint64_t v;
    if (!number(UINT32_MAX, &v)) return false;
    *value = static_cast<uint32_t>(v);
    return true;
  }
  bool sign(int32_t *c) {
    if (literal('+')) return *c = +1, true;
    if (literal('-')) return *c = -1, true;
    return false;
  }
};

// k*b^n+/-1 or b^n+/-k.
bool read_term(cursor &r, factor_term *t) {
  uint32_t first;
  if (!r.number32(&first)) return false;
  if (r.literal('*')) {
    t->dual = false;
    t->k = first;
    uint32_t one;
    if (!r.number32(&t->b) || !r.literal('^') || !r.number(UINT64_MAX, &t->n) || !r.sign(&t->c) ||
        !r.number32(&one) || one != 1)
      return false;
  } else {
    t->dual = true;
    t->b = first;
    if (!r.literal('^') || !r.number(UINT64_MAX, &t->n) || !r.sign(&t->c) || !r.number32(&t->k)) return false;
  }
  return t->b >= 2;
}

// b^n mod p for odd p, by the support arithmetic.
uint64_t power_mod(uint32_t b, uint64_t n, uint64_t p) {
  mod64_init(p);
  return powmod64(b % p, n);
}

std::string shown(const std::string &line) { return line.substr(0, line.find_first_of("\r\n")); }

}  // namespace

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

factor_line parse_factor_line(std::string_view text) {
  factor_line line{factor_line::malformed, 0, {}};
  cursor r{trimmed(text)};
  r.blanks();
  if (r.done()) return line.kind = factor_line::blank, line;
  if (r.s.substr(r.at) == "no factors") return line.kind = factor_line::no_factors, line;
  bool ok;
  if (r.literal('(')) {
    ok = read_term(r, &line.term) && !line.term.dual && r.literal(')') && r.literal('%') &&
         r.number(UINT64_MAX, &line.p);
  } else {
    ok = r.number(UINT64_MAX, &line.p);
    r.blanks();
    ok = ok && r.literal('|');
    r.blanks();
    ok = ok && read_term(r, &line.term);
  }
  if (ok && r.done()) line.kind = factor_line::factor;
  return line;
}

std::string term_text(const factor_term &t) {
  std::string sign = t.c > 0 ? "+" : "-";
  if (t.dual) return std::to_string(t.b) + "^" + std::to_string(t.n) + sign + std::to_string(t.k);
  return std::to_string(t.k) + "*" + std::to_string(t.b) + "^" + std::to_string(t.n) + sign + "1";
}

std::string factor_text(uint64_t p, const factor_term &t) { return std::to_string(p) + " | " + term_text(t); }

uint64_t term_mod(const factor_term &t, uint64_t p) {
  uint64_t x;
  if (p == 2)
    x = t.n == 0 || t.b % 2 == 1 ? 1 : 0;
  else
    x = power_mod(t.b, t.n, p);
  uint64_t k = t.k % p;
  if (t.dual) return t.c > 0 ? (x + k) % p : (x + p - k) % p;
  uint64_t v = p == 2 ? x * k : mulmod64(x, k);
  return t.c > 0 ? (v + 1) % p : (v + p - 1) % p;
}

bool term_equals(const factor_term &t, uint64_t p) {
  if (t.n > 64) return false;
  // k*b^n (standard) or b^n (dual), given up once past p + k.
  const uint64_t limit = p + t.k;
  uint64_t v = t.dual ? 1 : t.k;
  for (uint64_t i = 0; i < t.n; i++) {
    if (v > limit / t.b) return false;
    v *= t.b;
  }
  uint64_t add = t.dual ? t.k : 1;
  return t.c > 0 ? v + add == p : v >= add && v - add == p;
}

bool factor_divides(uint64_t p, const factor_term &t) {
  if (p < 3 || p % 2 == 0 || p >= mod64_p_limit) return false;
  return term_mod(t, p) == 0;
}

std::vector<factor_line> read_factor_lines(const char *file_name, uint64_t lo, uint64_t hi) {
  std::vector<factor_line> found;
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
    factor_line r = parse_factor_line(std::string_view(buffer, static_cast<size_t>(length)));
    if (r.kind != factor_line::factor || r.p < lo || r.p > hi) continue;
    if (factor_divides(r.p, r.term))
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
