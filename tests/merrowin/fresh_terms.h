// merrowin's term lists and the settings that their reader and builder look at, as a program starts without
// options: for the tests and fuzzing targets that read one sieve after another in one process.
#pragma once
#include <cstdint>

#include "merrowin/options.h"
#include "merrowin/terms.h"
#include "support/cpu.h"
#include "support/settings.h"

inline void fresh_terms() {
  free_term_tables();
  p_min = p_max = 0;
  n_min = 0;
  n_max = UINT32_MAX;
  b_term = base_opt = 0;
  cw_opt[0] = cw_opt[1] = 1;
  dummy_opt = 0;
  multisieve_opt = 0;
  verbose_opt = quiet_opt = 0;
  L1_cache_size = 16;
}
