// The baby-step giant-step kernel: for one prime p, every remaining term of every sequence that p divides.
// Per subsequence (k*b^d)*(b^Q)^m+c the kernel solves t*G^i = u^J (u = b^-Q, or b^Q in the dual form) with one
// table of baby steps u^J shared by all subsequences, after the Legendre filter and the power-residue test have
// dropped the sequences and subsequences that cannot hold a multiple of p.
#pragma once
#include <cstdint>

#include "support/mod64_ops.h"

// The kernel's tables, sized once per process by the sieve run.
struct step_pair {
  uint32_t baby, giant;
};
extern step_pair *steps;         // indexed 1..subseq_count: the steps to take when that many subsequences are searched
extern uint64_t *BJ64;           // baby steps 0..baby-1
extern uint64_t *order_table;    // y^0, y^1, ... up to its order (at most 720), then the stop mark
extern uint64_t *base_powers;    // e^0 .. e^Q
extern uint16_t *htable;         // hsize slots: baby-step index, bit 15 when older ones follow in olist
extern uint16_t *olist;          // overflow chains, one entry per baby step
extern uint16_t *hslot_used;     // the slot of each baby step of the last build, baby_max entries: the next
extern uint32_t hslot_used_count;  // build clears only these (all other slots stay empty)
extern uint32_t hsize, hsize_minus1;
extern uint16_t empty_slot;      // baby_max + 1: past every baby-step index
extern uint32_t baby_max;

// Entries of the order table: the powers of y up to its order, which divides 720, and the stop mark.
constexpr uint32_t order_table_entries = 722;

// What the kernel keeps from one step of a prime to the next.
struct bsgs_state {
  uint64_t *targets;        // subseq_count + 15 entries, 64-byte aligned
  uint32_t *target_subseq;  // subseq_count entries
  uint8_t *seq_eligible;    // seq_count entries
  uint32_t m_low;
  uint32_t baby, giant;
  uint32_t count;           // targets appended so far for the current prime
};

// A prime's single powers: L = w^m_low (the targets' common factor) and the baby-step base u = f^Q, made by
// select_subsequences as chains stepped along with the order table's chain, and the squares w^(2^k) kept from
// L's chain, of which the giant-step constant w^baby is a short product once baby is known.
struct prime_powers {
  uint64_t L, u;          // scaled
  uint64_t squares[32];   // w^(2^k), scaled, for k < square_count
  uint32_t square_count;  // at least 15: every baby (below 2^15) is a sum of these powers of two
  uint32_t mults;         // multiplications the chains took, for the counters
};

// w^baby (scaled) from the squares of pw.
uint64_t giant_constant(const prime_powers &pw, uint32_t baby);

// A hit of giant step i on baby step J for target j.
using hit_fn = void (*)(const bsgs_state &st, uint32_t i, uint32_t J, uint32_t j, uint64_t p);

// The per-prime search, with the modulus prepared for ops (ops.init(p)): its powers, exponentiations and
// giant-step multiplications run on that arithmetic, everything else on the scalar one.
void bsgs_search(bsgs_state &st, const mod64_ops &ops, uint64_t p);

// Appends the targets of all of sequence seq's subsequences, by ops' multiplication; aL = a*L with a = -c*k (or
// -k/c) mod p and L = w^m_low, plain. Returns the number appended.
uint32_t subseq_targets(bsgs_state &st, const mod64_ops &ops, uint32_t seq, uint64_t aL);
// The power-residue selection after the filter: fills targets and target_subseq, returns their number; also
// fills pw from w = e^Q (scaled) and f.
uint32_t select_subsequences(bsgs_state &st, const mod64_ops &ops, uint64_t f, uint64_t p, uint64_t w,
                             prime_powers &pw);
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
// Giant steps 1..giant-1: every target times g by ops' multiplication, then the lookups.
void giant_steps(bsgs_state &st, const mod64_ops &ops, uint32_t count, uint32_t giant, hit_fn hit, uint64_t g,
                 uint64_t p);
void report_hit(const bsgs_state &st, uint32_t i, uint32_t J, uint32_t j, uint64_t p);

// Small helpers that keep 64-bit division out of the per-prime path on 32-bit ARM.
// x mod m and x / m for m below 2^16, from 16-bit digits.
uint32_t mod64_small(uint64_t x, uint32_t m);
uint64_t div64_small(uint64_t x, uint32_t m);
