// The command dispatch. Each command gets the arguments after the command word, the word itself in the
// program name's place, and returns the exit status. A missing or unknown command prints the usage text;
// for verify and compare a wrong command line exits with 3 like an unreadable file, so that a mistyped
// validator line makes BOINC retry instead of marking every result invalid.
#include "tool/driver.h"

#include <cstdio>
#include <cstring>

#include "tool/compare.h"
#include "tool/exit_codes.h"
#include "tool/new_search.h"
#include "tool/reduce.h"
#include "tool/split.h"
#include "tool/usage.h"
#include "tool/verify.h"

namespace {
struct command {
  const char *name;
  int (*run)(int argc, char **argv);
};
const command commands[] = {
    {"verify", verify_main}, {"compare", compare_main}, {"reduce", reduce_main},
    {"new", new_main},       {"split", split_main},
};

bool asks_for_help(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--") == 0) return false;
    if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) return true;
  }
  return false;
}
}  // namespace

int tool_main(int argc, char **argv) {
  if (argc < 2 || strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0) {
    print_tool_usage();
    return argc < 2 ? 1 : 0;
  }
  for (const command &c : commands) {
    if (strcmp(argv[1], c.name) != 0) continue;
    if (asks_for_help(argc - 1, argv + 1)) {
      print_tool_usage();
      return 0;
    }
    int status = c.run(argc - 1, argv + 1);
    fflush(stdout);
    return status;
  }
  printf("Unknown command `%s'.\n", argv[1]);
  print_tool_usage();
  return 1;
}
