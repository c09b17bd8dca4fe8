// The tool's own sieve for the primes below those the sieves accept: quorvel refuses p <= max(k_max, 720),
// merrowin p <= max(n_max, b), so a new search needs its small factors removed first.
#pragma once
#include <cstdint>

#include "tool/term_file.h"

// Removes from every sequence of f each term with a prime factor p <= limit (limit < 2^56), except a term
// equal to p (a prime). Returns the number of terms removed.
uint64_t sieve_small_primes(term_file &f, uint64_t limit);
