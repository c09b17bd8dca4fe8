// Reader of dat files (the Sierpinski and Riesel data files "SoB.dat" and "riesel.dat").
#pragma once
#include <cstdint>

// Appends one base-2 sequence k*2^n+c per "k=" line; returns the number of terms read.
uint32_t read_dat_file(const char *file_name, int32_t c);
