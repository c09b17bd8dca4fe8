// After start-up: the sequence checks, the tables, the per-process file names and the chosen run mode
// (Sobistrator, explicit range, or work file). Returns the program's exit status.
#pragma once

int run_setup_and_modes();
