// The choice of the fast path's arithmetic (support/fast_arith.h).
#include "support/fast_arith.h"

#include <cstring>

int fast_arith = arith_portable;

namespace {
// Indexed by fast_arith_level, so the order must follow the enum's values 0 to 3.
const char *const level_names[] = {"portable", "int128", "fma", "avx2"};
}

int choose_fast_arith(const char *name, int have_avx2_fma) {
  if (name == nullptr || name[0] == '\0') {
#if defined(__x86_64__)
    // The default skips arith_fma, which has to be named.
    return have_avx2_fma ? arith_avx2 : arith_int128;
#else
    return arith_portable;
#endif
  }
  for (int level = arith_portable; level <= arith_avx2; level++) {
    if (strcmp(name, level_names[level]) != 0) continue;
    // Only "avx2" depends on have_avx2_fma; "fma" gives 2 even when it is 0.
    return level == arith_avx2 && !have_avx2_fma ? -2 : level;
  }
  return -1;
}

const char *fast_arith_name(int level) {
  return level >= arith_portable && level <= arith_avx2 ? level_names[level] : "?";
}
