// Factor reporting: checks every hit by direct exponentiation, writes new factors to the factors file and
// duplicates (terms already removed, or outside the sieved range) to the duplicates file, recognises a term
// that is p itself, and removes the term. Each line is written with its own open and close, and a line that
// cannot be written completely is cut away again and stops the program before its term is removed, so no
// factor is ever lost and no torn line is left to be read as a wrong one. A resumed range reads its factors
// file back (support/factor_lines.h) and finds each line's term through a table of the sequences by k and c.
#include "quorvel/factors.h"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quorvel/children.h"
#include "quorvel/options.h"
#include "quorvel/sequences.h"
#include "quorvel/subseq.h"
#include "support/append_line.h"
#include "support/bitmap.h"
#include "support/events.h"
#include "support/factor_lines.h"
#include "support/files.h"
#include "support/mod64.h"
#include "support/output.h"
#include "support/settings.h"
#include "support/term_is_p.h"

namespace {

// term_name for any 64-bit exponent: a duplicate found past m_high can lie beyond 2^32.
const char *factor_term_name(uint32_t k, uint64_t n, int32_t c) {
  if (n <= UINT32_MAX) return term_name(k, static_cast<uint32_t>(n), c);
  static char text[64];
  if (dual_opt)
    snprintf(text, sizeof text, "%u^%llu%c%u", b_term, static_cast<unsigned long long>(n), c < 1 ? '-' : '+', k);
  else
    snprintf(text, sizeof text, "%u*%u^%llu%+d", k, b_term, static_cast<unsigned long long>(n), c);
  return text;
}

// The duplicate lines that a resumed range finds already written (with -D only): the duplicates file's, and
// the factors file's first factors that the resumed range meets again as duplicates.
std::unordered_set<std::string> written_lines;

std::string line_text(uint32_t k, int32_t c, uint64_t n, uint64_t p) {
  char line[128];
  snprintf(line, sizeof line, "%llu | %s\n", static_cast<unsigned long long>(p), factor_term_name(k, n, c));
  return line;
}

// The sequence (k, c) of a line's term in the sieve's own form, or false when it is of another form or base.
bool line_sequence(const factor_term &t, uint32_t *k, int32_t *c) {
  if (t.b != b_term || t.dual != (dual_opt != 0)) return false;
  if (t.dual && t.k == 0) return false;
  *k = t.k;
  *c = t.c;
  return true;
}

uint64_t sequence_key(uint32_t k, int32_t c) { return static_cast<uint64_t>(k) << 1 | (c > 0 ? 1 : 0); }

// Removes the term k*b^n+c when the sieve holds it; true when it did.
bool remove_term(const std::unordered_multimap<uint64_t, uint32_t> &sequences, uint32_t k, int32_t c, uint64_t n) {
  if (n < n_min || n > n_max) return false;
  const auto m = static_cast<uint32_t>(n / subseq_Q);
  const auto d = static_cast<uint32_t>(n % subseq_Q);
  auto [from, to] = sequences.equal_range(sequence_key(k, c));
  for (auto it = from; it != to; ++it)
    for (uint32_t x = SEQ[it->second].first; x <= SEQ[it->second].last; x++)
      if (subseq_d[x] == d && bitmap_test(SUBSEQ[x].bitmap, m - m_low)) {
        bitmap_clear(SUBSEQ[x].bitmap, m - m_low);
        return true;
      }
  return false;
}

}  // namespace

void remove_factored_terms() {
  factor_count = 0;
  written_lines.clear();
  std::vector<factor_line> lines = read_factor_lines(factors_file_name, range_start, p_max);
  std::unordered_multimap<uint64_t, uint32_t> sequences;
  if (!lines.empty())
    for (uint32_t i = 0; i < seq_count; i++) sequences.emplace(sequence_key(SEQ[i].k, SEQ[i].c), i);
  for (const factor_line &r : lines) {
    uint32_t k;
    int32_t c;
    if (!line_sequence(r.term, &k, &c)) continue;
    if (remove_term(sequences, k, c, r.term.n)) {
      factor_count++;
      if (duplicates_file_name != nullptr && r.p >= p_min) written_lines.insert(line_text(k, c, r.term.n, r.p));
    }
  }
  if (duplicates_file_name == nullptr) return;
  for (const factor_line &r : read_factor_lines(duplicates_file_name, p_min, p_max)) {
    uint32_t k;
    int32_t c;
    if (line_sequence(r.term, &k, &c)) written_lines.insert(line_text(k, c, r.term.n, r.p));
  }
}

int verify_factor(uint32_t k, int64_t c, uint64_t n, uint64_t p) {
  // A forwarded hit reaches the parent while its arithmetic is set up for another prime.
  if (num_children > 0) mod64_init(p);
  // p may lie at or below b, k or |c|: reduce them first.
  uint64_t t = powmod64(b_term % p, n);
  t = mulmod64(t, k % p);
  uint64_t minus_c = c >= 0 ? (p - static_cast<uint64_t>(c) % p) % p : static_cast<uint64_t>(-c) % p;
  return t == minus_c;
}

void append_factor(const char *file_name, uint32_t k, int32_t c, uint64_t n, uint64_t p) {
  // A line that did not fit (a full disk) is cut away again: the file never holds part of a factor line.
  if (append_line(file_name, line_text(k, c, n, p).c_str(), error) != append_result::written)
    error("Could not write factor to file `%s'.", file_name);
}

void report_factor(uint32_t s, uint32_t m, uint64_t p) {
  bool in_range = m >= m_low && m <= m_high;
  bool fresh = in_range && bitmap_test(SUBSEQ[s].bitmap, m - m_low);
  if (!fresh && duplicates_file_name == nullptr) return;
  if (child_num >= 0) {
    send_factor(s, m, p);
    return;
  }

  uint64_t n = static_cast<uint64_t>(subseq_Q) * m + subseq_d[s];
  const seq_t &seq = SEQ[SUBSEQ[s].seq];
  uint32_t k = seq.k;
  int32_t c = seq.c;
  int ok = dual_opt ? verify_factor(1, c > 0 ? static_cast<int64_t>(k) : -static_cast<int64_t>(k), n, p)
                    : verify_factor(k, c, n, p);
  if (!ok) error("%llu DOES NOT DIVIDE %s.", static_cast<unsigned long long>(p), factor_term_name(k, n, c));

  if (!fresh) {
    if (!written_lines.empty() && written_lines.count(line_text(k, c, n, p)) != 0) return;
    append_factor(duplicates_file_name, k, c, n, p);
    if (!quiet_opt) {
      report(1, "%llu | %s (duplicate)", static_cast<unsigned long long>(p), factor_term_name(k, n, c));
      raise_event(EV_FACTOR);
    }
    return;
  }
  if (dual_opt ? term_is_p(1, b_term, n, static_cast<int64_t>(c) * k, p) : term_is_p(k, b_term, n, c, p)) {
    logger(1, "%s is prime.", factor_term_name(k, n, c));
    return;
  }

  factor_count++;
  append_factor(factors_file_name, k, c, n, p);
  if (!quiet_opt) {
    report(1, "%llu | %s", static_cast<unsigned long long>(p), factor_term_name(k, n, c));
    raise_event(EV_FACTOR);
  }
  if (log_factors_opt) logger(0, "%llu | %s", static_cast<unsigned long long>(p), factor_term_name(k, n, c));
  bitmap_clear(SUBSEQ[s].bitmap, m - m_low);
}
