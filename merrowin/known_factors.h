// The -k file: factors already known, in the standard form "p | n*b^n+c" or MultiSieve's "(n*b^n+c)%p".
// Each one is checked and its term removed before the sieve starts.
#pragma once

// Removes the terms with a factor in the file (nothing without a name).
void remove_known_factors(const char *name);
