// quorvel: a sieve for many sequences k*b^n+/-1 or b^n+/-k at once.
// Whole runs against the first complete quorvel (77a9b79), set-up included (bench/paths_run.sh: 30 base-2
// sequences, p from 10^12 over 10^8, five alternated rounds, medians, one pinned core of a shared machine): the
// default path (AVX2) 3.24, 3.74 and 3.05 times as fast in three runs (CPU, wall and CPU time; the set-up is
// 0.05 s against 0.36-0.39 s), the portable scalar path 2.08-2.27 times; -t 1 at 1.009 of -t 0 and -t 8 at
// 0.996 of eight times -t 1 (range 10^7, nine cores).
#include "quorvel/driver.h"

int main(int argc, char **argv) { return quorvel_main(argc, argv); }
