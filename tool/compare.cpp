// Comparing two results. Each is read as the set of its factor lines in the standard form "p | term" (so a
// MultiSieve line equals its standard twin), plus every other line as its text without trailing blanks and
// carriage returns; blank lines and "no factors" lines are no members, so "no factors" is the empty set.
// Order and repeats aside, every line counts: a task resumed from its checkpoint reads its factors file back
// for the whole range and writes no further factor of a term it had one of, so its result equals an
// uninterrupted one line for line. verify tells whether each line is true.
#include "tool/compare.h"

#include <cstdio>
#include <set>
#include <string>

#include "support/factor_lines.h"
#include "tool/exit_codes.h"
#include "tool/text_lines.h"

namespace {

// The file's set of lines; false when it cannot be read.
bool line_set(const char *path, std::set<std::string> *lines) {
  std::string problem = read_text_lines(path, [&](const text_line &l) {
    factor_line f = parse_factor_line(l.text);
    if (f.kind == factor_line::factor)
      lines->insert(factor_text(f.p, f.term));
    else if (f.kind == factor_line::malformed)
      lines->insert(std::string(trimmed(l.text)));
  });
  if (!problem.empty()) {
    printf("%s: cannot be read: %s\n", path, problem.c_str());
    return false;
  }
  return true;
}

// Prints the members of a missing from b; returns how many.
size_t print_missing(const std::set<std::string> &a, const std::set<std::string> &b, const char *path) {
  size_t count = 0;
  for (const std::string &line : a)
    if (b.count(line) == 0) {
      printf("only in %s: %s\n", path, line.c_str());
      count++;
    }
  return count;
}

}  // namespace

int compare_main(int argc, char **argv) {
  if (argc != 3) {
    printf("quorvel-tool compare: give two files, FILE1 and FILE2.\n");
    return exit_transient;
  }
  std::set<std::string> first, second;
  bool read_first = line_set(argv[1], &first);
  bool read_second = line_set(argv[2], &second);
  if (!read_first || !read_second) return exit_transient;
  size_t differ = print_missing(first, second, argv[1]) + print_missing(second, first, argv[2]);
  if (differ == 0) {
    printf("%s and %s: the same %zu line%s\n", argv[1], argv[2], first.size(), first.size() == 1 ? "" : "s");
    return exit_valid;
  }
  return exit_invalid;
}
