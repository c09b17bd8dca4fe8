// Fuzzing target: the dat term file reader (both signs), followed by the sort of the exponents it feeds.
#include "fuzz_harness.h"
#include "quorvel/dat_file.h"
#include "sequences_reset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_init();
  std::string path = fuzz_file("SoB.dat", data, size);
  int32_t c = size > 0 && (data[size - 1] & 1) ? -1 : +1;
  fuzz_guarded([&] {
    if (read_dat_file(path.c_str(), c) > 0) sort_exponents();
  });
  reset_sequences();
  return 0;
}
