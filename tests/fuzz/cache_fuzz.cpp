// Fuzzing target: the Legendre table cache file, loaded for a fixed set of sequences (the tables it lacks
// are built). Tables are read into memory rather than mapped, so that no input leaves a mapping behind;
// both ways check the same layout against the file's length first.
#include <getopt.h>

#include "fuzz_harness.h"
#include "quorvel/abcd_file.h"
#include "quorvel/legendre.h"
#include "quorvel/legendre_cache.h"
#include "quorvel/option_parser.h"
#include "quorvel/sequences.h"
#include "quorvel/subseq.h"
#include "support/cpu.h"

namespace {
// The sequences of the seed cache file (tests/fuzz/corpus/cache/).
const char sequences[] = "ABCD 3*2^$a-1 [100]\n2\n4\nABCD 5*2^$a+1 [101]\n6\nABCD 7*2^$a+1 [100]\n1\n";

void set_up() {
  static char program_name[] = "quorvel";
  static char *args[] = {program_name, nullptr};
  optind = 0;
  parse_options(1, args);
  set_cache_sizes(0, 0);
  std::string path = fuzz_file("qv5data.txt", reinterpret_cast<const uint8_t *>(sequences), sizeof sequences - 1);
  if (!fuzz_guarded([&] {
        read_abcd_file(path.c_str(), 0);
        check_sequences();
        split_sequences();
      }))
    __builtin_trap();
  cache_mmap_enabled = false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_init();
  static bool ready = false;
  if (!ready) {
    set_up();
    ready = true;
  }
  std::string path = fuzz_file("qv5cache.bin", data, size);
  fuzz_guarded([&] { build_legendre_tables(path.c_str()); }, [] {
    if (cache_is_open()) cache_close();
  });
  free_legendre_tables();
  return 0;
}
