// Fuzzing target: the checkpoint reader and the done record's, with ranges below, around and above the saved
// position.
#include "fuzz_harness.h"
#include "support/checkpoint.h"
#include "support/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_init();
  static std::string path;
  path = fuzz_file("checkpoint.txt", data, size);
  checkpoint_file_name = path.c_str();
  const uint64_t ranges[][2] = {{1000, 2000000000}, {0, UINT64_MAX}, {1500000000, 1500000001}};
  for (const auto &r : ranges)
    fuzz_guarded([&] {
      range_start = r[0];
      p_max = r[1];
      load_checkpoint(r[0], r[1]);
      load_range_done(r[0], r[1]);
    });
  return 0;
}
