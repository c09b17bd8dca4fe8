// The first line of a work file: a range "A B" in units of 10^9, A and B separated by any run of
// '-', ',', tab and space; and its removal once the range is done.
#pragma once
#include <cstdint>

// The unit of the ranges: A,B stands for A*10^9 <= p <= B*10^9.
constexpr uint64_t range_unit = 1000000000ULL;

// Reads the first range of file_name into a and b (fatal when the file cannot be opened). An empty file
// prints "No more work in `%s'." and returns false; a malformed line, a read error, A >= B or B above
// b_limit (the program's largest range end) is fatal.
bool read_work_range(const char *file_name, uint64_t *a, uint64_t *b, uint64_t b_limit);

// Removes the line holding the first range of the work file (and the blank lines before it), keeping every
// other line, whatever their length and number; the file is replaced whole (replace_file.h), so a crash
// mid-write leaves the old file. Leaves the file alone when its first range is no longer a,b.
void remove_first_range(const char *work_file_name, unsigned long long a, unsigned long long b);
