// Fuzzing target: the Sobistrator queue file: taking its first range, which rewrites the queue and the
// status file; the rewritten queue is taken from once more.
#include "fuzz_harness.h"
#include "quorvel/sobistrator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_init();
  static std::string queue, status;
  queue = fuzz_file("nextrange.txt", data, size);
  status = fuzz_file("SoBStatus.dat", nullptr, 0);
  sob_range_file_name = queue.c_str();
  sob_status_file_name = status.c_str();
  fuzz_guarded([&] {
    uint64_t lo = 0, hi = 0;
    if (take_next_range(&lo, &hi)) take_next_range(&lo, &hi);
  });
  return 0;
}
