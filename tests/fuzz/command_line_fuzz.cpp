// Fuzzing target: the command-line file, whose words are then parsed as quorvel's options.
#include <getopt.h>

#include "fuzz_harness.h"
#include "quorvel/option_parser.h"
#include "support/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_init();
  std::string path = fuzz_file("quorvel-command-line.txt", data, size);
  static char program_name[] = "quorvel";
  static char *no_args[] = {program_name, nullptr};
  int argc = 1;
  char **argv = no_args;
  fuzz_guarded([&] {
    read_command_line_file(&argc, &argv, path.c_str());
    optind = 0;  // a fresh start of getopt for every input
    opterr = 0;
    parse_options(argc, argv);
  });
  return 0;
}
