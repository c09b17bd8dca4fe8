// Factor reporting: checks every hit by direct exponentiation, writes new factors to the factors file and
// duplicates (terms already removed, or outside the sieved range) to the duplicates file, recognises a term
// that is p itself, and removes the term. Each line is written with its own open and close, and a line that
// cannot be written completely is cut away again and stops the program before its term is removed, so no
// factor is ever lost and no torn line is left to be read as a wrong one.
#include "quorvel/factors.h"

#include <cstdio>

#include "quorvel/children.h"
#include "quorvel/options.h"
#include "quorvel/sequences.h"
#include "quorvel/subseq.h"
#include "support/append_line.h"
#include "support/bitmap.h"
#include "support/events.h"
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

}  // namespace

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
  char line[128];
  snprintf(line, sizeof line, "%llu | %s\n", static_cast<unsigned long long>(p), factor_term_name(k, n, c));
  // A line that did not fit (a full disk) is cut away again: the file never holds part of a factor line.
  if (append_line(file_name, line, error) != append_result::written)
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
