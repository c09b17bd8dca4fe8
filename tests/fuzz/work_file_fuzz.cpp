// Fuzzing target: the work file's first range and, when one is read, the removal of that line.
#include "fuzz_harness.h"
#include "support/work_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_init();
  std::string path = fuzz_file("qv5work.txt", data, size);
  fuzz_guarded([&] {
    uint64_t a = 0, b = 0;
    // The widest range end any program takes: B*10^9 within 64 bits.
    if (read_work_range(path.c_str(), &a, &b, UINT64_MAX / range_unit)) remove_first_range(path.c_str(), a, b);
  });
  return 0;
}
