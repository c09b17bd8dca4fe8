// The baby-step giant-step kernel: for one prime p, every remaining term of every sequence that p divides.
// Per subsequence (k*b^d)*(b^Q)^m+c the kernel solves t*G^i = u^J (u = b^-Q, or b^Q in the dual form) with one
// table of baby steps u^J shared by all subsequences, after the Legendre filter and the power-residue test have
// dropped the sequences and subsequences that cannot hold a multiple of p.
#pragma once
#include <cstdint>

// Shared by the scalar and the NEON kernel (sized once per process by the sieve run).
struct step_pair {
  uint32_t baby, giant;
};
extern step_pair *steps;         // indexed 1..subseq_count: the steps to take when that many subsequences are searched
extern uint64_t *BJ64;           // baby steps, the stop marks, the order table and the base powers (from 727)
extern uint16_t *htable;         // hsize slots: baby-step index, bit 15 when older ones follow in olist
extern uint16_t *olist;          // overflow chains, one entry per baby step
extern uint16_t *hslot_used;     // the slot of each baby step of the last build, baby_max entries: the next
extern uint32_t hslot_used_count;  // build clears only these (all other slots stay empty)
extern uint32_t hsize, hsize_minus1;
extern uint16_t empty_slot;      // baby_max + 1: leads to the all-ones entry of BJ64
extern uint32_t baby_max;

// Where the base powers e^0 .. e^Q start in BJ64.
constexpr uint32_t base_powers_at = 727;

// The state each variant keeps of its own.
struct bsgs_state {
  bool ready;               // memory set up (first run of the process)
  uint64_t *targets;        // subseq_count + 15 entries, 64-byte aligned
  uint32_t *target_subseq;  // subseq_count entries
  uint8_t *seq_eligible;    // seq_count entries
  uint32_t m_low;
  uint32_t baby, giant;
  uint32_t count;           // targets appended so far for the current prime
  // The variant's powers operation: X[i] = X[i-1]*b (scaled) for i = 1 .. count-1.
  void (*powers)(uint64_t *X, uint32_t count, uint64_t b);
  // The variant's vector exponentiation: each scaled element raised to e in place.
  void (*vec_pow)(uint64_t *X, uint32_t count, uint64_t e);
  // The variant's giant-step multiplier: prepares the plain constant g, then multiplies a[0..count) by it in
  // place over whole groups (four scalar, eight vector entries per pass).
  void (*giant_const)(uint64_t g);
  void (*giant_mul)(uint64_t *a, uint32_t count);
  uint32_t giant_group;  // entries giant_mul multiplies per pass
};
extern bsgs_state bsgs_scalar, bsgs_neon;
extern bsgs_state bsgs_fast;  // the x86-64 fast variant (quorvel/bsgs_fast.cpp)

// A hit of giant step i on baby step J for target j.
using hit_fn = void (*)(const bsgs_state &st, uint32_t i, uint32_t J, uint32_t j, uint64_t p);

void bsgs_prime(uint64_t p);
void bsgs_prime_neon(uint64_t p);
// The fast variant: the arithmetic of support/fast_arith.h, chosen per prime by its size.
void bsgs_prime_fast(uint64_t p);
// Point a state at the variant's powers and vector exponentiation.
void scalar_kernel_ops(bsgs_state &st);
void neon_kernel_ops(bsgs_state &st);
void fast_kernel_ops(bsgs_state &st);  // its operations for primes the FMA loops do not take

// The per-prime search once the modulus is prepared (mod64_init or mod64_neon_init): both variants run this,
// each with its own state and vector operations.
void bsgs_search(bsgs_state &st, uint64_t p);

// Appends the targets of sequence seq's subsequences (list null: all of first..last; else the indices up to
// -1); a is -c*k (or -k/c) mod p and L = w^m_low, both plain. Returns the number appended.
uint32_t subseq_targets(bsgs_state &st, uint32_t seq, const int32_t *list, uint64_t aL);
// The power-residue selection after the filter: fills targets and target_subseq, returns their number.
uint32_t select_subsequences(bsgs_state &st, uint64_t f, uint64_t p, uint64_t L);
// The kernel's copy of the congruence lists SCL, laid out for the target building; and its release.
void build_target_lists();
void release_target_lists();
// Fills htable and olist from BJ64[0 .. baby-1]; returns 0, or the period v < baby of the baby steps.
uint32_t build_baby_table(uint32_t baby);
// The hash slot of the scaled residue X (for the current modulus).
uint32_t baby_hash(uint64_t X);
// The baby step index whose value is X, or -1.
int32_t lookup_baby(uint64_t X);
void lookup_targets(const bsgs_state &st, uint32_t count, uint32_t i, hit_fn hit, uint64_t p);
// Giant steps 1..giant-1 with the variant's multiplier: every target times g, then the lookups.
void giant_steps(bsgs_state &st, uint32_t count, uint32_t giant, hit_fn hit, uint64_t g, uint64_t p);
void report_hit(const bsgs_state &st, uint32_t i, uint32_t J, uint32_t j, uint64_t p);

// Small helpers that keep 64-bit division out of the per-prime path on 32-bit ARM.
// x mod m and x / m for m below 2^16, from 16-bit digits.
uint32_t mod64_small(uint64_t x, uint32_t m);
uint64_t div64_small(uint64_t x, uint32_t m);
