// Fuzzing target: quorvel-tool's reader of factors files and BOINC results (outside input: what volunteers
// return), through verify and compare. Every factor line it takes must read back the same from its canonical
// text, and a file must compare equal to itself.
#include <cstdlib>
#include <string>

#include "fuzz_harness.h"
#include "tool/compare.h"
#include "support/factor_lines.h"
#include "tool/text_lines.h"
#include "tool/verify.h"

namespace {
bool same(const factor_line &a, const factor_line &b) {
  return a.p == b.p && a.term.dual == b.term.dual && a.term.k == b.term.k && a.term.b == b.term.b &&
         a.term.n == b.term.n && a.term.c == b.term.c;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_init();
  std::string path = fuzz_file("result.txt", data, size);
  fuzz_guarded([&] {
    read_text_lines(path, [](const text_line &l) {
      factor_line f = parse_factor_line(l.text);
      if (f.kind != factor_line::factor) return;
      factor_line back = parse_factor_line(factor_text(f.p, f.term));
      if (back.kind != factor_line::factor || !same(f, back)) abort();
    });
    verify_file(path.c_str());
    char command[] = "compare";
    char *argv[] = {command, path.data(), path.data(), nullptr};
    if (compare_main(3, argv) != 0) abort();
  });
  return 0;
}
