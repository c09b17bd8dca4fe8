// Between inputs of the term-file targets: an empty sequence table and the settings a reader may set.
#pragma once
#include "quorvel/sequences.h"
#include "support/settings.h"

inline void reset_sequences() {
  free_sequences();
  b_term = 0;
  dual_opt = 0;
}
