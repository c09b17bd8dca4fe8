// Reader of ABCD files, quorvel's default input format ("qv5data.txt").
#pragma once
#include <cstdint>

// What a file held: the number of terms read (0 when the file does not start with an ABCD header) and the
// "Sieved to" value of its headers (0: none).
struct abcd_read {
  uint32_t terms;
  uint64_t sieved_to;
};

// Reads the file into the sequence table; unless -d was given, settles dual_opt from the first header.
// given_pmin is -p (0: not given): a header whose "Sieved to" value differs from it is warned about, and
// without it the first header's value stands, the one a later header is compared with.
abcd_read read_abcd_file(const char *file_name, uint64_t given_pmin);
