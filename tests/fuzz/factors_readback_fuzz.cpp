// Fuzzing target: a factors file read back for a range (every line parsed, those of the range checked by
// exponentiation), and its last line compared.
#include "fuzz_harness.h"
#include "support/factor_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_init();
  std::string path = fuzz_file("factors.txt", data, size);
  const uint64_t ranges[][2] = {{0, UINT64_MAX}, {1000, 2000000000}};
  for (const auto &r : ranges) fuzz_guarded([&] { read_factor_lines(path.c_str(), r[0], r[1]); });
  fuzz_guarded([&] { last_line_is(path.c_str(), "no factors"); });
  return 0;
}
