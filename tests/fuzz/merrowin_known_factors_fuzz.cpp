// Fuzzing target: merrowin's known-factors reader (-k) on a sieve of base 3 with both lists, n = 2..300.
// Whatever the file, the lists that remain are what they were with some terms taken out.
#include <cstdlib>
#include <vector>

#include "fuzz_harness.h"
#include "merrowin/known_factors.h"
#include "merrowin/options.h"
#include "merrowin/terms.h"
#include "support/settings.h"
#include "tests/merrowin/fresh_terms.h"

namespace {

constexpr uint32_t first_n = 2, last_n = 300;

void fill() {
  fresh_terms();
  b_term = 3;
  for (uint32_t n = first_n; n <= last_n; n++) add_term(n, -1), add_term(n, +1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_init();
  fill();
  std::string path = fuzz_file("known.txt", data, size);
  if (fuzz_guarded([&] { remove_known_factors(path.c_str()); }))
    for (int i = 0; i < 2; i++)
      for (uint32_t j = 0; j < ncount[i]; j++)
        if (N[i][j] < first_n || N[i][j] > last_n || (j > 0 && N[i][j] <= N[i][j - 1])) abort();
  free_term_tables();
  return 0;
}
