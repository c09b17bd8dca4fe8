// Verification of factors files and BOINC results. A line holds when it is a factor line of one of the
// suite's forms whose p is prime, below 2^56 and divides its term without being the term, or the line
// "no factors". A file must hold at least one such line (an empty result is a failed upload), and its last
// line must have its line end unless it is the wrapper's "no factors" (a line without one was cut short).
#include "tool/verify.h"

#include <cstdio>
#include <string>

#include "tool/exit_codes.h"
#include "tool/factor_check.h"
#include "tool/text_lines.h"

namespace {
void bad(const char *path, uint64_t line, const std::string &reason) {
  printf("%s:%llu: %s\n", path, static_cast<unsigned long long>(line), reason.c_str());
}

// A line as a message shows it: at most 100 characters.
std::string shown(std::string_view text) {
  text = trimmed(text);
  return text.size() <= 100 ? std::string(text) : std::string(text.substr(0, 100)) + "...";
}
}  // namespace

int verify_file(const char *path) {
  uint64_t factors = 0, no_factors = 0, wrong = 0;
  uint64_t lines = 0;
  bool last_ended = true, last_no_factors = false;
  std::string problem = read_text_lines(path, [&](const text_line &l) {
    factor_line f = parse_factor_line(l.text);
    lines = l.number;
    last_ended = l.ended;
    last_no_factors = f.kind == factor_line::no_factors;
    std::string reason;
    if (f.kind == factor_line::factor) {
      factors++;
      reason = factor_problem(f.p, f.term);
    } else if (f.kind == factor_line::no_factors) {
      no_factors++;
    } else if (f.kind == factor_line::malformed) {
      reason = "not a factor line: " + shown(l.text);
    }
    if (!reason.empty()) {
      bad(path, l.number, reason);
      wrong++;
    }
  });
  if (!problem.empty()) {
    printf("%s: cannot be read: %s\n", path, problem.c_str());
    return wrong > 0 ? exit_invalid : exit_transient;
  }
  if (!last_ended && !last_no_factors) {
    bad(path, lines, "the last line has no line end: the file was cut short");
    wrong++;
  }
  if (factors == 0 && no_factors == 0) {
    printf("%s: neither factor lines nor \"no factors\": an empty result\n", path);
    return exit_invalid;
  }
  if (wrong > 0) {
    printf("%s: %llu of %llu lines do not hold\n", path, static_cast<unsigned long long>(wrong),
           static_cast<unsigned long long>(lines));
    return exit_invalid;
  }
  if (factors == 0)
    printf("%s: no factors\n", path);
  else
    printf("%s: %llu factor%s, each one holds\n", path, static_cast<unsigned long long>(factors),
           factors == 1 ? "" : "s");
  return exit_valid;
}

int verify_main(int argc, char **argv) {
  if (argc < 2) {
    printf("quorvel-tool verify: no FILE given.\n");
    return exit_transient;
  }
  bool invalid = false, transient = false;
  for (int i = 1; i < argc; i++) {
    int status = verify_file(argv[i]);
    invalid = invalid || status == exit_invalid;
    transient = transient || status == exit_transient;
  }
  return invalid ? exit_invalid : transient ? exit_transient : exit_valid;
}
