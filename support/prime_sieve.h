// The candidate prime generator: a segmented Sieve of Eratosthenes over odd numbers that hands every odd
// prime of a range, in increasing order, to a callback, serving pending events before each prime and
// checking the timers after each group of primes.
#pragma once
#include <cstdint>

using prime_callback = void (*)(uint64_t p);

// Primes handed over so far in this process (counted only where the program's settings say so).
extern uint64_t primes_count;

// Builds the table of odd primes up to sqrt(pmax); on the first call of the process also fixes the
// segment size from L2_cache_size.
void prime_sieve_init(uint64_t pmax);
// Hands every odd prime p with pmin <= p <= pmax to callback(p). pmax below 2^56, and at most the
// pmax of the last prime_sieve_init.
void prime_sieve(uint64_t pmin, uint64_t pmax, prime_callback callback);
void prime_sieve_free();

// Segment bitmap bits for an L2 size in Kb: half the L2 cache, one bit per odd number, within
// [65536, 16777216].
uint32_t sieve_bits_for(uint32_t l2_kb);
