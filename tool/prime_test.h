// Whether a number below 2^56 (the limit of every p the suite handles) is prime.
#pragma once
#include <cstdint>

constexpr uint64_t p_limit = uint64_t(1) << 56;

// Exact for every n < 2^56: trial division by the primes below 100, then the strong probable-prime test
// (Miller-Rabin) to the nine bases 2, 3, ..., 23, which no composite below 3.8*10^18 passes. Uses the
// support arithmetic, so the current modulus is n afterwards (when n passed the trial division).
bool is_prime(uint64_t n);
