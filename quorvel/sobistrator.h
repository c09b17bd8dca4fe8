// Sobistrator compatibility mode: the current range lives in a status file that grows a progress line at
// every save and "Done" at the end; further ranges wait in a queue file that the Sobistrator client fills.
#pragma once
#include <cstdint>

#include "quorvel/ranges.h"

extern const char *sob_status_file_name;  // SoBStatus.dat, or RieselStatus.dat with -r alone
extern const char *sob_range_file_name;   // nextrange.txt

// Sieves the status file's range (or the command line's) and then the queue's, until none is left.
// Returns the exit status: 0 when the work is done, 1 when a range ended incomplete.
int run_sobistrator_mode(const requested_range &requested);

// The status file rewritten with just the range.
void write_sob_status(uint64_t pmin, uint64_t pmax);
// "pmin=P @ R kp/s", with the rate since the previous progress line.
void append_sob_progress(uint64_t p);
void append_sob_done();
// 1 with the status file's range, 0 when it holds none.
int read_sob_range(uint64_t *pmin_out, uint64_t *pmax_out);
// Where the status file says the range pmin..pmax stands (pmax once it is "Done").
uint64_t read_sob_progress(uint64_t pmin, uint64_t pmax);
// 1 with the queue's first range, now the status file's and gone from the queue; 0 when the queue is empty.
int take_next_range(uint64_t *pmin_out, uint64_t *pmax_out);
