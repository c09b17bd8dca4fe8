// The sieve run: one range [p_min, p_max] through the kernel, with the kernel's memory set up at the first
// run of the process, the table of baby and giant step counts per number of subsequences, and the hash table.
#pragma once
#include <cstdint>

// Sieve [p_min, p_max] with bsgs_prime (sieve_run) or bsgs_prime_neon (sieve_run_neon); the range ends in
// sieve_stopped, which writes or removes the checkpoint. False when the range ended incomplete (a child
// process failed), so that the caller does not report the work as done.
bool sieve_run();
bool sieve_run_neon();
bool sieve_run_fast();  // with bsgs_prime_fast
// The run of the variant that code_path names.
bool sieve_run_code_path();
// Free the kernel memory of that variant, if it was set up (the shared tables go with the last variant).
void kernel_release();
void kernel_release_neon();
void kernel_release_fast();
void kernel_release_code_path();
// Frees the tables both variants share (steps, BJ64, olist, htable).
void kernel_free_tables();

// Fills steps[1..subseq_count] and returns the largest baby count.
uint32_t build_steps();
// Moves baby counts towards multiples of block where that needs no more than baby_max baby steps.
void align_steps(uint32_t block, uint32_t baby_max);
// Sets hsize, hsize_minus1, empty_slot and allocates htable, olist and BJ64.
void size_hash_table(uint32_t baby_max);
