// Whether the prime p is itself the term k*b^n + c. A sieve that meets a term equal to p has found a prime
// (the term stays in the sieve), not a factor of it.
#pragma once
#include <cstdint>

// For k >= 1, b >= 2 and |c| below 2^63; only n < 64 can give a term as small as p.
bool term_is_p(uint64_t k, uint32_t b, uint64_t n, int64_t c, uint64_t p);
