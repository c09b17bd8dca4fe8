// quorvel-tool split -i TERMS -p P0 -P P1 -n COUNT -o DIR [--app quorvel|merrowin] [--name NAME]
// [-- SIEVE OPTION ...]: a p range cut into COUNT workunits for a BOINC project.
#pragma once
#include <cstdint>
#include <vector>

#include "tool/arguments.h"

int split_main(int argc, char **argv);

// The range p0 <= p <= p1 cut into count pieces of at least two numbers each, without gap or overlap, on
// round bounds where the range allows: piece i starts at p0 + floor(i * (p1 - p0) / count) and ends one
// below the next start (the last at p1). Empty when the range is too short (or count 0).
std::vector<value_range> split_range(uint64_t p0, uint64_t p1, uint64_t count);
