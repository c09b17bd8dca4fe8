// Work-file mode: ranges A,B (units of 10^9) taken one after another from the first line of the work file,
// each sieved into its own factors file and then removed from the file.
#pragma once

// Sieves every range of the work file until none is left. Returns the exit status: 0 when the work is done,
// 1 when a range ended incomplete (its line and checkpoint are kept for the next start).
int run_work_file_mode();

