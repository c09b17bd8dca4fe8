// ABC files: merrowin's term files. The header names the form of the data lines:
//   ABC $a*$b^$a$c // Sieved to P     lines "n b c" (the general form, also MultiSieve's)
//   ABC $a*B^$a+1 (or -1) // ...      lines "n" with a fixed base and sign
//   ABC $a*B^$a$b // ...              lines "n c" with a fixed base
// The number after "//" is how far the terms have been sieved; the range starts there when -p does not say.
#pragma once
#include <cstdint>

// Reads the input file into the term lists (through add_term) and sets b_term; returns the header's
// "Sieved to" value (0: none). given_pmin is -p (0: not given): a header value that differs is warned about.
uint64_t read_abc_file(const char *name, uint64_t given_pmin);
// Writes the remaining terms "Sieved to" p; level 0 shows its message as a status line, 1 as a line.
// No-op without a name. The file is replaced whole, so it is complete at every moment; a file that cannot
// be written whole ends the program ("Failed to open output file" or "Writing to file `%s' failed.").
void write_abc_file(int level, uint64_t p, const char *name);
