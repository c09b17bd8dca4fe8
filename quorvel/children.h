// Child processes: the parent hands batches of 512 primes to NUM children through one pipe and merges the
// factor records and work requests they send back through another. Every transfer is one fixed-size record
// written with a single call, within the pipe's atomic size, so several children share each pipe unlocked.
#pragma once
#include <cstdint>

// Primes per work batch: 512 fill the 4096 bytes that one pipe write moves whole (PIPE_BUF), and keep the
// wake-ups per prime eight times fewer than batches of 64 did.
constexpr int child_batch_primes = 512;

extern int child_num;  // -1 in the parent (and without children); the child's index in a child

// The per-prime operation of the kernel that the children run (bsgs_kernel::sieve_prime).
using child_kernel_fn = void (*)(uint64_t p);

// Creates the pipes and forks num_children children, each running kernel on the batches it gets.
void start_children(uint64_t p_start, child_kernel_fn kernel);
// The generator's callback while children run: collects primes and hands each full batch to the first
// child that asks; p = 0 sends what has been collected (a stop batch when nothing has).
void parent_thread(uint64_t p);
// Sends the last batch and the stop batches, reaps every child; returns how many failed (0: range complete).
int finish_children(uint64_t p_end);
// Every prime at or below this has been sieved by some child.
uint64_t children_min_p();

// In a child: send a hit to the parent instead of reporting it.
void send_factor(uint32_t subseq, uint32_t m, uint64_t p);
