#include "quorvel/children.h"

int child_num = -1;

// Placeholder until child processes land: no child ever runs, so nothing is sent.
void send_factor(uint32_t, uint32_t, uint64_t) {}
