// Fuzzing target: the Sobistrator status file: its range, then the progress within that range.
#include "fuzz_harness.h"
#include "quorvel/sobistrator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_init();
  static std::string path;
  path = fuzz_file("SoBStatus.dat", data, size);
  sob_status_file_name = path.c_str();
  fuzz_guarded([&] {
    uint64_t lo = 0, hi = 0;
    if (read_sob_range(&lo, &hi)) read_sob_progress(lo, hi);
  });
  return 0;
}
