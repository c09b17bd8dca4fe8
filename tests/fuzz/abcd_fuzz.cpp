// Fuzzing target: the ABCD term file reader, followed by the sort of the exponents it feeds.
#include "fuzz_harness.h"
#include "quorvel/abcd_file.h"
#include "sequences_reset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_init();
  std::string path = fuzz_file("qv5data.txt", data, size);
  fuzz_guarded([&] {
    if (read_abcd_file(path.c_str(), 0).terms > 0) sort_exponents();
  });
  reset_sequences();
  return 0;
}
