// Fuzzing target: the command-line file, whose words are then parsed as quorvel's options.
#include "fuzz_harness.h"
#include "quorvel/option_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_init();
  fuzz_command_line(fuzz_file("quorvel-command-line.txt", data, size), data, size, parse_options);
  return 0;
}
