// Reducing a term file by its factors. Every factor line is checked as verify checks it before its term is
// taken out (a false line would lose a candidate for good): a false one ends the run with nothing written,
// a line that is no factor line is passed over with a warning, and a factor of a term the file does not
// hold is only counted. The exponents of each sequence are sorted, so a term is found by binary search.
#include "tool/reduce.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/option_parsing.h"
#include "support/output.h"
#include "tool/factor_check.h"
#include "tool/term_file.h"
#include "tool/text_lines.h"

namespace {

using ull = unsigned long long;

enum { opt_sieved_to = 256 };
const char short_options[] = "i:o:srh";
const struct option long_options[] = {
    {"input", required_argument, nullptr, 'i'},     {"output", required_argument, nullptr, 'o'},
    {"sieved-to", required_argument, nullptr, opt_sieved_to},
    {"sierpinski", no_argument, nullptr, 's'},      {"riesel", no_argument, nullptr, 'r'},
    {"help", no_argument, nullptr, 'h'},            {nullptr, 0, nullptr, 0},
};

struct reduce_options {
  const char *input = nullptr, *output = nullptr;
  uint64_t sieved_to = 0;
  int32_t dat_sign = 0;
};
reduce_options opts;

void handle_option(int code, const char *arg) {
  switch (code) {
    case 'i': opts.input = arg; break;
    case 'o': opts.output = arg; break;
    case opt_sieved_to: opts.sieved_to = parse_number(code, arg, UINT64_MAX); break;
    case 's': opts.dat_sign = opts.dat_sign == -1 ? 2 : +1; break;
    case 'r': opts.dat_sign = opts.dat_sign == +1 ? 2 : -1; break;
  }
}

// Whether sequence s of f holds the factor's term (sign, base, form and k; its exponent is looked up apart).
bool holds_form(const term_file &f, const term_sequence &s, const factor_term &t) {
  if (t.b != f.base || t.dual != (f.form() == term_form::dual) || s.c != t.c) return false;
  return f.form() == term_form::cullen_woodall ? t.k == t.n : t.k == s.k;
}

struct tally {
  uint64_t lines = 0, removed = 0, absent = 0;
};

// Marks the terms that the factor lines of the file name (in gone, parallel to f.seqs).
void apply_factors(const char *path, term_file &f, std::vector<std::vector<bool>> &gone, tally &t) {
  std::string problem = read_text_lines(path, [&](const text_line &l) {
    factor_line line = parse_factor_line(l.text);
    if (line.kind == factor_line::blank || line.kind == factor_line::no_factors) return;
    if (line.kind == factor_line::malformed) {
      warning("%s:%llu: not a factor line, passed over: %s", path, static_cast<ull>(l.number),
              std::string(trimmed(l.text)).c_str());
      return;
    }
    std::string wrong = factor_problem(line.p, line.term);
    if (!wrong.empty()) error("%s:%llu: %s; nothing written.", path, static_cast<ull>(l.number), wrong.c_str());
    t.lines++;
    bool held = false;
    for (size_t i = 0; i < f.seqs.size() && line.term.n <= UINT32_MAX; i++) {
      const std::vector<uint32_t> &ns = f.seqs[i].n;
      if (!holds_form(f, f.seqs[i], line.term)) continue;
      auto at = std::lower_bound(ns.begin(), ns.end(), static_cast<uint32_t>(line.term.n));
      if (at == ns.end() || *at != line.term.n) continue;
      held = true;
      std::vector<bool>::reference mark = gone[i][static_cast<size_t>(at - ns.begin())];
      if (!mark) t.removed++;
      mark = true;
    }
    if (!held) t.absent++;
  });
  if (!problem.empty()) error("Failed to read factors file `%s': %s.", path, problem.c_str());
}

}  // namespace

int reduce_main(int argc, char **argv) {
  opts = reduce_options();
  int first_file = scan_options(argc, argv, short_options, long_options, handle_option);
  if (first_file < 0) return 1;
  if (opts.input == nullptr || opts.output == nullptr) error("reduce needs -i TERMS and -o OUT.");
  if (first_file == argc) error("reduce needs at least one factors file.");
  if (opts.dat_sign == 2) error("-s --sierpinski and -r --riesel are mutually exclusive.");

  term_format format = detect_term_format(opts.input);
  if (format == term_format::dat && opts.dat_sign == 0)
    error("`%s' is a dat file, which does not say the sign of its terms: give -s (k*2^n+1) or -r (k*2^n-1).",
          opts.input);
  if (format != term_format::dat && opts.dat_sign != 0)
    error("-s and -r are for dat files; `%s' names the form of its terms itself.", opts.input);
  term_file f = read_term_file(opts.input, opts.dat_sign);

  std::vector<std::vector<bool>> gone;
  for (const term_sequence &s : f.seqs) gone.emplace_back(s.n.size(), false);
  tally t;
  for (int i = first_file; i < argc; i++) apply_factors(argv[i], f, gone, t);
  for (size_t i = 0; i < f.seqs.size(); i++) {
    std::vector<uint32_t> &ns = f.seqs[i].n;
    size_t kept = 0;
    for (size_t j = 0; j < ns.size(); j++)
      if (!gone[i][j]) ns[kept++] = ns[j];
    ns.resize(kept);
  }

  if (opts.sieved_to != 0) {
    f.sieved_to = opts.sieved_to;
    if (f.format == term_format::dat) f.dat_preamble = {std::to_string(opts.sieved_to)};
  }
  write_term_file(f, opts.output);

  report(1, "Removed %llu term%s named by %llu factor line%s; %llu line%s named terms not in `%s'.",
         static_cast<ull>(t.removed), t.removed == 1 ? "" : "s", static_cast<ull>(t.lines), t.lines == 1 ? "" : "s",
         static_cast<ull>(t.absent), t.absent == 1 ? "" : "s", opts.input);
  uint64_t left = f.terms();
  report(1, "Wrote %llu term%s to `%s'%s.", static_cast<ull>(left), left == 1 ? "" : "s", opts.output,
         f.sieved_to != 0 ? (" (sieved to " + std::to_string(f.sieved_to) + ")").c_str() : "");
  if (left == 0) warning("No term remains: `%s' holds no sequence.", opts.output);
  if (f.format == term_format::abc)
    for (const term_sequence &s : f.seqs)
      if (!s.n.empty() && s.n.size() < 4)
        warning("Only %zu terms %s remain: merrowin needs at least 4 of a sign.", s.n.size(),
                sequence_text(f, s).c_str());
  return 0;
}
