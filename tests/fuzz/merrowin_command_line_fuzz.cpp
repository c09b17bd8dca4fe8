// Fuzzing target: merrowin's command-line file, whose words are then parsed as merrowin's options.
#include <cstring>

#include "fuzz_harness.h"
#include "merrowin/options.h"
#include "support/alloc.h"
#include "support/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_init();
  std::string path = fuzz_file("merrowin-command-line.txt", data, size);
  static char program_name[] = "merrowin";
  static char *no_args[] = {program_name, nullptr};
  int argc = 1;
  char **argv = no_args;
  fuzz_guarded([&] {
    read_command_line_file(&argc, &argv, path.c_str());
    parse_options(argc, argv);
  });
  if (argv != no_args) {
    // The program keeps the line's block for its whole life, the words point into it; here it goes with
    // the input. The first word starts after the line's leading blanks.
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t blanks = strspn(text.c_str(), " \t\r");
    safe_free(argv[0] - blanks);
    safe_free(argv);
  }
  return 0;
}
