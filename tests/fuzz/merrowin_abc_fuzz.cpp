// Fuzzing target: merrowin's ABC reader (every header form), then, for a file it takes, the term tables and
// the output file written from them, which must read back to the same terms (in the MultiSieve layout for
// inputs of odd length, else in the layout that fits the lists).
#include <cstdlib>
#include <vector>

#include "fuzz_harness.h"
#include "merrowin/abc_file.h"
#include "merrowin/options.h"
#include "merrowin/terms.h"
#include "support/settings.h"
#include "tests/merrowin/fresh_terms.h"

namespace {

std::vector<uint32_t> list(int i) { return std::vector<uint32_t>(exponents[i], exponents[i] + ncount[i]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_init();
  fresh_terms();
  std::string in = fuzz_file("sieve.txt", data, size);
  std::string out = fuzz_file("out.txt", nullptr, 0);
  std::vector<uint32_t> read[2];
  uint32_t base = 0;
  bool built = fuzz_guarded(
      [&] {
        read_abc_file(in.c_str(), 0);
        sort_term_lists();
        read[0] = list(0);
        read[1] = list(1);
        base = b_term;
        build_term_tables();
        multisieve_opt = size % 2;
        write_abc_file(1, 1000, out.c_str());
      },
      free_term_tables);
  if (built) {
    fresh_terms();
    uint64_t sieved_to = 0;
    bool again = fuzz_guarded([&] { sieved_to = read_abc_file(out.c_str(), 0); }, free_term_tables);
    if (!again || b_term != base || sieved_to != 1000 || list(0) != read[0] || list(1) != read[1]) abort();
  }
  fresh_terms();
  return 0;
}
