// After start-up: the sequence checks, the tables, the per-process file names and the chosen run mode
// (Sobistrator, explicit range, or work file). Returns the program's exit status.
#pragma once

#include "quorvel/ranges.h"

// requested: the range of the command line, which chooses the explicit range over the work file.
int run_setup_and_modes(const requested_range &requested);
