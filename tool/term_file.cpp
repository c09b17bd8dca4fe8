// Term files through the programs' readers: quorvel's read_abcd_file and read_dat_file fill its sequence
// table, merrowin's read_abc_file its two term lists; the tool copies what they read and resets them, so a
// reader's every check and message is the program's own.
#include "tool/term_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "merrowin/abc_file.h"
#include "merrowin/options.h"
#include "merrowin/terms.h"
#include "quorvel/abcd_file.h"
#include "quorvel/dat_file.h"
#include "quorvel/sequences.h"
#include "support/files.h"
#include "support/output.h"
#include "support/replace_file.h"
#include "support/settings.h"

namespace {

using ull = unsigned long long;

// The first data line of the file (blank and '#' lines skipped), "" when it has none.
std::string first_data_line(const char *path) {
  FILE *f = safe_fopen(path, "r", error);
  const char *line = next_data_line(f);
  // A file without data gives "", which detect_term_format then takes for a dat file.
  std::string text = line != nullptr ? line : "";
  safe_fclose(f, path);
  return text;
}

// Empties quorvel's sequence table and the settings its readers set, so that a file can be read afresh.
void reset_quorvel_readers() {
  free_sequences();
  b_term = 0;
  dual_opt = 0;
}

// f->format must be set before the call, as it picks the reader. The results arrive in quorvel's
// globals and have to be copied into f before the closing reset.
void read_quorvel_file(const char *path, int32_t dat_sign, term_file *f) {
  reset_quorvel_readers();
  // The dat branch fills in only the terms, so its sieved_to stays 0, which the writers and split
  // take as no known depth.
  abcd_read read = {0, 0};
  if (f->format == term_format::abcd)
    read = read_abcd_file(path, 0);
  else
    read.terms = read_dat_file(path, dat_sign);
  if (read.terms == 0) error("Invalid or unrecognised file `%s'.", path);
  f->base = b_term;
  f->dual = dual_opt != 0;
  f->sieved_to = read.sieved_to;
  // The exponents are copied into vectors of f's own, so they outlast the freeing of the table.
  for (uint32_t i = 0; i < seq_count; i++)
    f->seqs.push_back({SEQ[i].k, SEQ[i].c, std::vector<uint32_t>(SEQ[i].N, SEQ[i].N + SEQ[i].ncount)});
  reset_quorvel_readers();
}

// The lines of a dat file before its first "k=" line.
std::vector<std::string> dat_preamble(const char *path) {
  std::vector<std::string> lines;
  FILE *f = safe_fopen(path, "r", error);
  while (const char *line = next_data_line(f)) {
    if (strncmp(line, "k=", 2) == 0) break;
    std::string text = line;
    // For a line of nothing but line ends find_last_not_of returns npos, and npos + 1 wraps to 0,
    // so the whole text is erased.
    text.erase(text.find_last_not_of("\r\n") + 1);
    lines.push_back(text);
  }
  safe_fclose(f, path);
  return lines;
}

abc_header header_form(const std::string &header) {
  if (header.rfind("ABC $a*$b^", 0) == 0) return abc_header::general;
  char l1, l2;
  unsigned base;
  int c;
  // All four conversions succeed only with a number after the second variable. "ABC $a*2^$a+1"
  // gives 4, a fixed sign; "ABC $a*2^$a$b" stops at the last '$' with 3, so each line carries its
  // sign.
  if (sscanf(header.c_str(), "ABC $%c*%u^$%c%d", &l1, &base, &l2, &c) == 4) return abc_header::fixed_sign;
  return abc_header::line_sign;
}

void read_merrowin_file(const char *path, term_file *f) {
  free_term_tables();
  // The reader works with process-wide settings, so they are put into a known state before the
  // call, with the exponent bounds opened to the whole 32-bit range.
  base_opt = 0;
  cw_opt[0] = cw_opt[1] = 1;
  n_min = 0;
  n_max = UINT32_MAX;
  b_term = 0;
  f->sieved_to = read_abc_file(path, 0);
  f->base = b_term;
  f->header = header_form(first_data_line(path));
  for (int i = 0; i < 2; i++) {
    // An empty list makes no sequence, so seqs has at most two entries and seqs[0] can have either
    // sign.
    if (ncount[i] == 0) continue;
    std::vector<uint32_t> n(exponents[i], exponents[i] + ncount[i]);
    // Ascending order without duplicates is relied on later: the small sieve takes unsigned gaps
    // between neighbours, and sieve_floor reads the largest n from the back. unique drops only
    // adjacent equals, so the sort must come first.
    std::sort(n.begin(), n.end());
    n.erase(std::unique(n.begin(), n.end()), n.end());
    // k is stored as 0 because the multiplier of these terms is n itself.
    f->seqs.push_back({0, list_sign[i], std::move(n)});
  }
  free_term_tables();
}

std::string depth_comment(uint64_t depth, const char *text) {
  return depth != 0 ? std::string(" // ") + text + std::to_string(depth) : "";
}

// Each sequence that still has terms gets a header with its first exponent, then the gaps: 5, 9,
// 12 become [5], 4, 3.
void write_abcd(FILE *out, const term_file &f) {
  bool first = true;
  for (const term_sequence &s : f.seqs) {
    if (s.n.empty()) continue;
    // The dual constant is c*k. The product is taken in 64 bits because in 32-bit unsigned
    // arithmetic -1 * 5 would become 4294967291 instead of -5.
    if (f.dual)
      fprintf(out, "ABCD 1*%u^$a%+lld [%u]", f.base, static_cast<long long>(s.c) * s.k, s.n[0]);
    else
      fprintf(out, "ABCD %u*%u^$a%+d [%u]", s.k, f.base, s.c, s.n[0]);
    // The depth goes on the first header actually written, which need not be that of seqs[0],
    // since emptied sequences are skipped.
    fprintf(out, "%s\n", first ? depth_comment(f.sieved_to, "Sieved to ").c_str() : "");
    first = false;
    for (size_t j = 1; j < s.n.size(); j++) fprintf(out, "%u\n", s.n[j] - s.n[j - 1]);
  }
}

void write_dat(FILE *out, const term_file &f) {
  // The k= blocks hold neither base nor sign, and the depth is not written either; whatever the
  // file said ahead of them survives only through these lines.
  for (const std::string &line : f.dat_preamble) fprintf(out, "%s\n", line.c_str());
  for (const term_sequence &s : f.seqs) {
    if (s.n.empty()) continue;
    fprintf(out, "k=%u\n%u\n", s.k, s.n[0]);
    for (size_t j = 1; j < s.n.size(); j++) fprintf(out, "+%u\n", s.n[j] - s.n[j - 1]);
  }
}

void write_abc(FILE *out, const term_file &f) {
  if (f.header == abc_header::general) {
    fprintf(out, "ABC $a*$b^$a$c%s\n", depth_comment(f.sieved_to, "CW Sieved to: ").c_str());
  } else if (f.header == abc_header::line_sign) {
    fprintf(out, "ABC $a*%u^$a$b%s\n", f.base, depth_comment(f.sieved_to, "Sieved to ").c_str());
  } else {
    // The sign stands in the header alone here, so it is taken from the first sequence, which
    // keeps its c even when the sieve has emptied it. +1 serves only when there are no sequences.
    int32_t c = f.seqs.empty() ? +1 : f.seqs[0].c;
    fprintf(out, "ABC $a*%u^$a%+d%s\n", f.base, c, depth_comment(f.sieved_to, "Sieved to ").c_str());
  }
  for (const term_sequence &s : f.seqs)
    for (uint32_t n : s.n) {
      // The columns follow the header's variables: n = 5 in base 2 with c = +1 is written "5 2
      // +1".
      if (f.header == abc_header::general)
        fprintf(out, "%u %u %+d\n", n, f.base, s.c);
      else if (f.header == abc_header::line_sign)
        fprintf(out, "%u %+d\n", n, s.c);
      else
        fprintf(out, "%u\n", n);
    }
}

}  // namespace

term_form term_file::form() const {
  if (format == term_format::abc) return term_form::cullen_woodall;
  return dual ? term_form::dual : term_form::standard;
}

uint64_t term_file::terms() const {
  uint64_t count = 0;
  for (const term_sequence &s : seqs) count += s.n.size();
  return count;
}

// The result is the largest p still refused, so a range starts above it: an ABC file in base 2
// whose largest n is 10000 gives 10000, and P0 must be at least 10001.
uint64_t term_file::sieve_floor() const {
  uint64_t floor = format == term_format::abc ? base : 720;
  for (const term_sequence &s : seqs) {
    // back() needs a term to read, and a sequence with none left should not raise the floor.
    if (s.n.empty()) continue;
    floor = std::max<uint64_t>(floor, format == term_format::abc ? s.n.back() : s.k);
  }
  return floor;
}

term_format detect_term_format(const char *path) {
  std::string line = first_data_line(path);
  // ABCD has to be tested first, because such a header also begins with "ABC".
  if (line.rfind("ABCD", 0) == 0) return term_format::abcd;
  if (line.rfind("ABC", 0) == 0) return term_format::abc;
  return term_format::dat;
}

// The path is opened afresh for the detection, the reader and the header or preamble, so it must
// name a file that can be read repeatedly, not a pipe. dat_sign matters only for a dat file.
term_file read_term_file(const char *path, int32_t dat_sign) {
  term_file f;
  f.format = detect_term_format(path);
  if (f.format == term_format::abc) {
    read_merrowin_file(path, &f);
  } else {
    read_quorvel_file(path, dat_sign, &f);
    if (f.format == term_format::dat) f.dat_preamble = dat_preamble(path);
  }
  return f;
}

void write_term_file(const term_file &f, const char *path) {
  FILE *out = begin_replacement(path);
  if (f.format == term_format::abcd)
    write_abcd(out, f);
  else if (f.format == term_format::dat)
    write_dat(out, f);
  else
    write_abc(out, f);
  end_replacement(out, path);
}

// The "n" in the text is literal. In the dual form k takes the place of the 1: base 2, k = 5 and c
// = -1 give "2^n-5".
std::string sequence_text(const term_file &f, const term_sequence &s) {
  std::string b = std::to_string(f.base), sign = s.c > 0 ? "+" : "-";
  switch (f.form()) {
    case term_form::standard: return std::to_string(s.k) + "*" + b + "^n" + sign + "1";
    case term_form::dual: return b + "^n" + sign + std::to_string(s.k);
    default: return "n*" + b + "^n" + sign + "1";
  }
}
