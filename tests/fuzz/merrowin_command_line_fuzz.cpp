// Fuzzing target: merrowin's command-line file, whose words are then parsed as merrowin's options.
#include "fuzz_harness.h"
#include "merrowin/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_init();
  fuzz_command_line(fuzz_file("merrowin-command-line.txt", data, size), data, size, parse_options);
  return 0;
}
