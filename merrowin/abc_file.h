// ABC files: merrowin's term files. The header names the form of the data lines:
//   ABC $a*$b^$a$c // Sieved to P     lines "n b c" (the general form, also MultiSieve's)
//   ABC $a*B^$a+1 (or -1) // ...      lines "n" with a fixed base and sign
//   ABC $a*B^$a$b // ...              lines "n c" with a fixed base
// The number after "//" is how far the terms have been sieved; it sets p_min when -p does not.
#pragma once
#include <cstdint>

// Reads the input file into the term lists (through add_term); sets b_term and perhaps p_min.
void read_abc_file(const char *name);
// Writes the remaining terms "Sieved to" p; level 0 shows its message as a status line, 1 as a line.
// No-op without a name. The file is replaced whole, so it is complete at every moment; a file that cannot
// be written whole ends the program ("Failed to open output file" or "Writing to file `%s' failed.").
void write_abc_file(int level, uint64_t p, const char *name);
