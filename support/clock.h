// The clocks of a run: a wrapping millisecond counter for rates, and wall and processor seconds that
// carry over the values of earlier runs of the same range (set from the checkpoint).
#pragma once
#include <cstdint>

uint32_t clock_ms();  // wraps every 49.7 days: take differences in uint32 arithmetic
double elapsed_seconds();
void set_elapsed_seconds(double seconds);
double cpu_seconds();
void set_cpu_seconds(double seconds);
