// A new search: quorvel's sequences k*b^n+/-1 or b^n+/-k for a list of k (an ABCD file), or merrowin's
// Cullen and Woodall terms n*b^n+/-1 (an ABC file), over an exponent range. Each sequence is checked as
// quorvel checks it (a k range keeps the k that pass); the small-prime sieve then takes out every term with a
// prime factor p <= D, where D - 1 is the bound the sieve's p must exceed (quorvel max(k_max, 720), merrowin
// max(n_max, b)), and the file says "Sieved to D", so that the sieve starts there at once.
#include "tool/new_search.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/cpu.h"
#include "support/option_parsing.h"
#include "support/output.h"
#include "tool/arguments.h"
#include "tool/small_sieve.h"
#include "tool/term_file.h"

namespace {

using ull = unsigned long long;

enum { opt_app = 256 };
constexpr uint64_t max_terms = uint64_t(1) << 28;  // 1 GB of exponents before the sieve thins them
const char short_options[] = "o:k:b:n:N:srdCWh";
const struct option long_options[] = {
    {"app", required_argument, nullptr, opt_app},  {"output", required_argument, nullptr, 'o'},
    {"k", required_argument, nullptr, 'k'},        {"base", required_argument, nullptr, 'b'},
    {"nmin", required_argument, nullptr, 'n'},     {"nmax", required_argument, nullptr, 'N'},
    {"sierpinski", no_argument, nullptr, 's'},     {"riesel", no_argument, nullptr, 'r'},
    {"dual", no_argument, nullptr, 'd'},           {"cullen", no_argument, nullptr, 'C'},
    {"woodall", no_argument, nullptr, 'W'},        {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

struct definition {
  bool merrowin = false;
  const char *output = nullptr;
  std::vector<value_range> k;
  uint64_t base = 2, n0 = 0, n1 = 0;
  bool plus = false, minus = false, dual = false;  // -s, -r (-C, -W for merrowin), -d
  bool quorvel_form = false, merrowin_form = false;  // options given that belong to one program only
};
definition def;

void handle_option(int code, const char *arg) {
  switch (code) {
    case opt_app:
      if (std::string(arg) == "merrowin")
        def.merrowin = true;
      else if (std::string(arg) != "quorvel")
        bad_argument(code, arg, "is neither quorvel nor merrowin");
      break;
    case 'o': def.output = arg; break;
    case 'k':
      def.k = range_list_argument(code, arg, UINT32_MAX);
      def.quorvel_form = true;
      break;
    case 'b':
      def.base = parse_number(code, arg, UINT32_MAX);
      if (def.base < 2) bad_argument(code, arg, "is out of range");
      break;
    case 'n': def.n0 = parse_number(code, arg, UINT32_MAX); break;
    case 'N': def.n1 = parse_number(code, arg, UINT32_MAX); break;
    case 's': def.plus = def.quorvel_form = true; break;
    case 'r': def.minus = def.quorvel_form = true; break;
    case 'd': def.dual = def.quorvel_form = true; break;
    case 'C': def.plus = def.merrowin_form = true; break;
    case 'W': def.minus = def.merrowin_form = true; break;
  }
}

// quorvel's check of one sequence (every term even, or no term of use): its message, "" when it passes.
std::string sequence_refusal(const term_file &f, const term_sequence &s) {
  std::string name = sequence_text(f, s);
  if (!f.dual) {
    if (s.k == 0) return name + ": k*b^n+c must satisfy k>0.";
    if (f.base % 2 == 1 && s.k % 2 == 1) return name + ": Every term is divisible by 2.";
  } else {
    if (s.k < 2) return name + ": b^n+/-k must satisfy |k|>1.";
    if (s.k > INT32_MAX) return name + ": |k| must be below 2^31 in an ABCD file.";
    if (s.k % 2 == f.base % 2) return name + ": Every term is divisible by 2.";
  }
  return "";
}

std::vector<uint32_t> exponents() {
  std::vector<uint32_t> n;
  n.reserve(def.n1 - def.n0 + 1);
  for (uint64_t e = def.n0; e <= def.n1; e++) n.push_back(static_cast<uint32_t>(e));
  return n;
}

// The sequences of the definition: each k (of a range, those quorvel takes) with each sign asked for.
term_file quorvel_definition() {
  term_file f;
  f.format = term_format::abcd;
  f.base = static_cast<uint32_t>(def.base);
  f.dual = def.dual;
  uint64_t skipped = 0;
  for (const value_range &r : def.k)
    for (uint64_t k = r.first; k <= r.last; k++)
      for (int32_t c : {+1, -1}) {
        if (!(c > 0 ? def.plus : def.minus)) continue;
        term_sequence s{static_cast<uint32_t>(k), c, {}};
        std::string refusal = sequence_refusal(f, s);
        if (refusal.empty()) {
          s.n = exponents();
          f.seqs.push_back(std::move(s));
        } else if (r.first == r.last) {
          error("%s", refusal.c_str());
        } else {
          skipped++;
        }
      }
  if (skipped > 0)
    report(1, "Left out %llu sequence%s of the k ranges that quorvel refuses (every term even, or |k| < 2).",
           static_cast<ull>(skipped), skipped == 1 ? "" : "s");
  if (f.seqs.empty()) error("No sequence of the k list is one that quorvel sieves.");
  return f;
}

term_file merrowin_definition() {
  term_file f;
  f.format = term_format::abc;
  f.base = static_cast<uint32_t>(def.base);
  for (int32_t c : {-1, +1})
    if (c > 0 ? def.plus : def.minus) f.seqs.push_back({0, c, exponents()});
  f.header = f.seqs.size() == 2 ? abc_header::line_sign : abc_header::fixed_sign;
  return f;
}

}  // namespace

int new_main(int argc, char **argv) {
  def = definition();
  int first_file = scan_options(argc, argv, short_options, long_options, handle_option);
  if (first_file < 0) return 1;
  if (first_file < argc) error("Unhandled argument %s.", argv[first_file]);
  if (def.output == nullptr) error("new needs -o OUT.");
  const char *app = def.merrowin ? "merrowin" : "quorvel";
  if (def.merrowin ? def.quorvel_form : def.merrowin_form)
    error("-k, -s, -r and -d define quorvel's sequences, -C and -W merrowin's terms: not for --app %s.", app);
  if (!def.merrowin && def.k.empty()) error("new --app quorvel needs -k with the k of the sequences.");
  if (def.n0 < 1 || def.n1 < def.n0) error("-n --nmin N0 and -N --nmax N1 must satisfy 1 <= N0 <= N1.");
  if (!def.plus && !def.minus) def.plus = def.minus = true;
  uint64_t sequences = def.merrowin ? (def.plus ? 1 : 0) + (def.minus ? 1 : 0) : 0;
  for (const value_range &r : def.k) sequences += (r.last - r.first + 1) * ((def.plus ? 1 : 0) + (def.minus ? 1 : 0));
  if (sequences > max_terms / (def.n1 - def.n0 + 1))
    error("The definition has more than %llu terms: make it in parts.", static_cast<ull>(max_terms));

  term_file f = def.merrowin ? merrowin_definition() : quorvel_definition();
  const uint64_t depth = f.sieve_floor() + 1;
  const uint64_t terms = f.terms();
  report(1, "Sieving %llu term%s of %zu %s%s with the primes p <= %llu ...", static_cast<ull>(terms),
         terms == 1 ? "" : "s", f.seqs.size(), def.merrowin ? "list" : "sequence", f.seqs.size() == 1 ? "" : "s",
         static_cast<ull>(depth));
  set_cache_sizes(0, 0);
  uint64_t removed = sieve_small_primes(f, depth);

  for (const term_sequence &s : f.seqs) {
    if (s.n.empty())
      report(1, "%s: every term has a factor p <= %llu; left out.", sequence_text(f, s).c_str(),
             static_cast<ull>(depth));
    else if (def.merrowin && s.n.size() < 4)
      error("Only %zu terms %s remain, and merrowin needs at least 4 of a sign: widen the n range.", s.n.size(),
            sequence_text(f, s).c_str());
  }
  f.seqs.erase(std::remove_if(f.seqs.begin(), f.seqs.end(), [](const term_sequence &s) { return s.n.empty(); }),
               f.seqs.end());
  if (f.seqs.empty()) error("Every term has a factor p <= %llu: nothing to write.", static_cast<ull>(depth));
  if (def.merrowin && f.seqs.size() == 1) f.header = abc_header::fixed_sign;
  f.sieved_to = depth;
  write_term_file(f, def.output);
  report(1, "Removed %llu term%s; wrote %llu to `%s', sieved to %llu, where %s starts on it (give it -P only).",
         static_cast<ull>(removed), removed == 1 ? "" : "s", static_cast<ull>(f.terms()), def.output,
         static_cast<ull>(depth), app);
  return 0;
}
