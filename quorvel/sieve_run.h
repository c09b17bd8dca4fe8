// The sieve run: the kernel's part in one range [p_min, p_max], with the kernel's memory set up at the first
// run of the process, the table of baby and giant step counts per number of subsequences, and the hash table.
#pragma once
#include <cstdint>

#include "support/code_path.h"
#include "support/prime_sieve.h"

// A variant of the kernel as the run drives it: its memory, built at the first run of the process for the
// run's code path; the per-prime operation handed to the prime generator (or to the child processes); the
// release of its memory at the end of the program.
struct bsgs_kernel {
  void (*build)(const code_path &path);
  void (*sieve_prime)(uint64_t p);
  void (*release)();
};

// One variant serves every code path today: the one search on the path's arithmetic (support/mod64_ops.h).
extern const bsgs_kernel bsgs_search_kernel;
// The variant of a code path.
const bsgs_kernel &bsgs_kernel_for(const code_path &path);

// The kernel's part in a range run (support/range_run.h): before the first prime of [p_min, p_max], the
// variant of the run's code path (support/code_path.h), built at the first range, and the child processes
// that share the primes; returns the per-prime operation.
prime_callback sieve_begin();
// After the last prime: false when a child process failed, so that the range ends incomplete at
// *stopped_at and the caller does not report the work as done.
bool sieve_finish(uint64_t *stopped_at);
// Frees the memory of the variant that sieve_run built, if any.
void kernel_release();
// Frees the kernel's tables (steps, BJ64, order_table, base_powers, olist, htable, the target lists).
void kernel_free_tables();

// Fills steps[1..subseq_count] and returns the largest baby count.
uint32_t build_steps();
// Moves baby counts towards multiples of block where that needs no more than baby_max baby steps.
void align_steps(uint32_t block, uint32_t baby_max);
// Sets hsize, hsize_minus1, empty_slot and allocates htable, olist, BJ64, order_table and base_powers.
void size_hash_table(uint32_t baby_max);
