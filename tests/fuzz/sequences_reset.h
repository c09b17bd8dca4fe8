// Between inputs of the term-file targets: an empty sequence table and the settings a reader may set.
#pragma once
#include "quorvel/sequences.h"
#include "support/alloc.h"
#include "support/settings.h"

inline void reset_sequences() {
  for (uint32_t i = 0; i < seq_count; i++) safe_free(SEQ[i].N);
  safe_free(SEQ);
  SEQ = nullptr;
  seq_count = 0;
  b_term = 0;
  dual_opt = 0;
  p_min = 0;
}
