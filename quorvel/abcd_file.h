// Reader of ABCD files, quorvel's default input format ("qv5data.txt").
#pragma once
#include <cstdint>

// Returns the number of terms read, 0 when the file does not start with an ABCD header. May set p_min from
// a "Sieved to" value and, unless -d was given, settles dual_opt from the first header.
uint32_t read_abcd_file(const char *file_name);
