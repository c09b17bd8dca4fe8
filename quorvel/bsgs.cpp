// The baby-step giant-step kernel: the per-prime search that every code path runs on its own arithmetic
// (support/mod64_ops.h). Per prime: the Legendre filter, the powers of the base, the power-residue selection
// of subsequences, one hash table of baby steps for all of them, then giant steps that multiply every target
// by one constant in a tight loop before looking each one up.
//
// Measured with bench/kernel_stages.py (30 base-2 sequences, n from 10^6 to 1.2*10^6, 666 subsequences, 8192
// hash slots, p near 10^12; x86-64, scalar path, ns per prime from the kernel's timers, fastest of five
// alternated rounds on a shared machine; the bound is each stage's operation count times the cost of one
// such operation alone, from bench/mod64_bench and bench/bsgs_bench in the same run):
//   stage                before  after  bound     stage              before  after  bound
//   filter                  132    117    117     baby-step powers      783    789    759
//   base powers             103     99     89     clearing hash slots  3076    306      -
//   single powers *         459    169     80     hash inserts          784    952   1066
//   order table of y         64     63     52     lookups               711    735    704
//   power-residue tests    4364   2006   1723     giant-step products   714    718    760
//   targets                 775    590    276     all stages          11965   6542   5624
// (* before: y, L, u and g one at a time; after: L with u, then g; y rides with the power-residue tests.)
// Without the timers 11978 -> 6609 ns per prime (1.65 to 1.96 times faster per round), 1.18 times the
// bound; the prime generator takes 0.5% of the run. Under qemu-arm (cortex-a15) 204971 -> 159733 guest
// instructions per prime on the scalar path (22% fewer) and 125483 -> 76005 on the NEON path (39% fewer).
// What changed: only the hash slots the last build filled are cleared; the power-residue exponentiations
// run as four interleaved chains (eight per pass on NEON) with y among them, and L with u as two; the
// congruence lists are one pool of (subsequence, d) pairs; the hash slot comes from the high word; the
// lookups keep the tables in registers.
// Then on the default path (x86-64 fast path on AVX2; same benchmark and rounds, before = the build with the
// detected cache sizes): power-residue tests 575 -> 329 ns per prime (the FMA loops' groups of up to eight
// vectors take a prime's 15 values in one group), targets 482 -> 385 (list tables column-major and flat, an
// index of the order table filled beside its chain, order table 54 -> 64; the base powers gathered, then
// multiplied by the path's own vector multiplication); without the timers 2961 -> 2565 ns per prime (1.15 to
// 1.29 per round), 1.47 times its floor of 1748 ns (bench/kernel_stages.py: the counts times each operation
// at the machine's best); the stages the floor prices furthest below them are the dependent chains (single
// powers 145 against 9, order table 64 against 3: only batching across primes would fill their lanes). The
// scalar path stays at 1.24 times its floor. Under qemu-arm (cortex-a15) against 20355ff: 159617 -> 159428
// guest instructions per prime on the scalar path, 75862 -> 70926 on NEON.
// Then the dependent chains of one prime run side by side: L = w^m_low (right to left, so that the squares
// w^(2^k) stay) and u = f^Q step along with the order table's chain, and the giant-step constant w^baby is a
// product tree of those squares (two or three products deep instead of a chain of about 13); the FMA loops'
// chains stay in (-p, p) (support/mod64_fma_loops.h). Against 420f177 on the default path (kernel_stages.py,
// the fastest timed round of three, at load 2): single powers with the order table 255 -> 181 ns per prime,
// power-residue tests 394 -> 321, baby-step powers 235 -> 199, all stages 2949 -> 2782 (1.39 times their
// floor of 1998); untimed runs (-t 0, user CPU time, fastest of five alternated rounds, set-up subtracted)
// 2958 -> 2875 ns per prime. Both about 3 to 6 per cent: the chains and the power-residue groups stay
// latency-bound, since the kernel still takes one prime per call and only batching across primes would
// fill their lanes. The portable scalar path's whole runs take 0.95-0.99 of the time (medians of five and six
// alternated rounds, QUORVEL_ARITH=portable).
// With the NEON arithmetic and the ARM scaled step in assembly beside it, against 420f177 (kernel_stages.py, one
// run pinned to eight cores at load 2 to 3): the default path without timers 3090 -> 2339 ns per prime, 1.25
// times its floor of 1877; the portable scalar path 4607 -> 4341, 1.10 times its floor; under qemu-arm
// (cortex-a15) 159,352 -> 125,440 guest instructions per prime on the scalar path and 70,886 -> 65,101 on NEON,
// of which the scalar hash inserts and lookups are about 37%.
// Then the hash table's loops on 32-bit ARM, where g++ spilled most of what they held: a lookup tests its slot for
// the empty mark before it compares a baby step (at a fill of about 3 per cent nearly every target ends there), in a
// scan of four targets a pass kept apart from the lookup proper (7 instructions a target against 18 for a miss that
// compared 64 bits); the inserts run two a pass apart from the rare collisions, among which the period of the baby
// steps shows (the repeat of entry 0 meets its occupied slot), so that no step needs a 64-bit compare and BJ64 needs
// neither a stop mark nor an all-ones entry; the clearing runs four slots a pass; the power chains and the order
// table pass their multipliers by value instead of copying a 40-byte record to memory for every step. Under qemu-arm
// (cortex-a15, kernel_stages.py's sieve, set-up subtracted) against 0dd06c2: NEON path 65,101 -> 53,410 guest
// instructions per prime (the hash table 24,100 -> 13,800, the power chains 3,700 -> 2,600), scalar path 125,440 ->
// 113,749. Q and the baby/giant split stay as the cost model picks them: on the NEON path -Q 72 and 120 took 57,520
// and 53,779, --scale-giant 0.9 and 1.25 took 54,450 and 54,869. On x86-64 (pinned to one core, six alternated runs
// of bench/bsgs_bench against 0dd06c2's): an insert 1.95 -> 1.74 ns, a lookup 1.43 -> 1.10 ns (medians); callgrind
// counts 39,598 -> 35,524 instructions per prime on the default path and 68,614 -> 64,540 on the portable scalar
// path; kernel_stages.py's default path (two runs of seven alternated rounds pinned to six cores, at load 5 to 10)
// before/after per round 1.009 to 1.75 in the first run and 0.951 to 1.147 in the second (medians 1.021 and 1.037).
#include "quorvel/bsgs.h"

#include <cstring>

#include "quorvel/factors.h"
#include "quorvel/kernel_stats.h"
#include "quorvel/legendre.h"
#include "quorvel/options.h"
#include "quorvel/sequences.h"
#include "quorvel/subseq.h"
#include "support/alloc.h"
#include "support/mod64.h"
#include "support/settings.h"

step_pair *steps;
uint64_t *BJ64;
uint64_t *order_table;
uint64_t *base_powers;
uint16_t *htable;
uint16_t *olist;
uint16_t *hslot_used;
uint32_t hslot_used_count;
uint32_t hsize, hsize_minus1;
uint16_t empty_slot;
uint32_t baby_max;

uint32_t mod64_small(uint64_t x, uint32_t m) {
  uint32_t r = 0;
  for (int shift = 48; shift >= 0; shift -= 16) r = ((r << 16) | static_cast<uint32_t>((x >> shift) & 0xFFFF)) % m;
  return r;
}

uint64_t div64_small(uint64_t x, uint32_t m) {
  uint32_t r = 0;
  uint64_t q = 0;
  for (int shift = 48; shift >= 0; shift -= 16) {
    uint32_t cur = (r << 16) | static_cast<uint32_t>((x >> shift) & 0xFFFF);
    q = (q << 16) | (cur / m);
    r = cur % m;
  }
  return q;
}

namespace {

// h(X): low bits of the high word of X. For p below 2^30 the scaled residue lies wholly in the high word
// and this shift makes them the low bits of the plain residue; above, the high word holds the top 31 bits
// of the plain residue, as evenly spread. A 32-bit processor then needs one shift instead of a 64-bit one.
// Which slot a residue takes changes only how long the chains are, never what a lookup finds.
inline uint32_t hash_shift() {
  const uint32_t scale = mod64_data.norm - 2;
  return scale >= 32 ? scale - 32 : 0;
}
inline uint32_t hash_of(uint64_t X, uint32_t shift, uint32_t mask) {
  return (static_cast<uint32_t>(X >> 32) >> shift) & mask;
}

// The hash table as locals: the tables do not change during the lookups, but the compiler would reload the
// globals after every call of a hit function (and on ARM, short of registers, every time round).
struct baby_table_view {
  const uint64_t *bj;
  const uint16_t *table, *chain;
  uint32_t shift, mask, empty;
};
inline baby_table_view baby_table() {
  return {BJ64, htable, olist, hash_shift(), hsize_minus1, empty_slot};
}

// The baby step index whose value is X, or -1.
inline int32_t find_baby(uint64_t X, const baby_table_view &t) {
  uint32_t v = t.table[hash_of(X, t.shift, t.mask)];
  // At a fill of a few per cent nearly every slot is empty: one compare settles most lookups, without
  // loading a baby step to compare 64 bits (on 32-bit ARM that took twice the instructions).
  if (v == t.empty) return -1;
  uint32_t J = v & 0x7FFF;
  if (t.bj[J] == X) return static_cast<int32_t>(J);
  if (!(v & 0x8000)) return -1;
  for (;;) {
    v = t.chain[J];
    J = v & 0x7FFF;
    if (t.bj[J] == X) return static_cast<int32_t>(J);
    if (v & 0x8000) return -1;
  }
}

// -c*k in the dual form, -k/c in the standard form: with c = +1 or -1 both are p-k for c > 0 and k else.
inline uint64_t sequence_multiplier(const seq_t &q, uint64_t p) {
  uint64_t k = q.k < p ? q.k : q.k % p;  // p > k_max on every path; the guard costs nothing
  return q.c > 0 ? (k == 0 ? 0 : p - k) : k;
}

// a*L mod p (plain) for L prepared as the scaled constant cL.
inline uint64_t times_L(uint64_t a, const smod64_const &cL) { return smod64_unscale(smod64_step(smod64_scale(a), cL)); }

// The congruence lists of SCL once more, laid out for the target building: one contiguous pool in the order
// the lists are read, as two flat tables (the subsequence and its residue d, so that a list is copied and its
// base powers gathered in two plain loops: SCL's lists hold only the index, and d is one more dependent load),
// and per column and sequence the bounds of its e lists: list r of column c of sequence i is pool entries
// bounds[at + r] .. bounds[at + r + 1], at = column[c*seq_count + i]. Column-major, because a prime reads one
// column for all its sequences: the columns of small orders, the most frequent, stay in a few cache lines
// (sequence-major, 30 sequences spread their reads over 290 Kb of bounds). Copied from SCL when the kernel is
// set up (before any child process starts, so that they share it), or at the first selection that finds it
// missing or SCL rebuilt. ranges: per eligible sequence of a prime, the pool range of its list.
struct target_lists_t {
  const scl_row *source;  // the SCL copied
  uint32_t *column;
  uint32_t *bounds;
  uint32_t *pool_subseq;
  uint16_t *pool_d;
  uint64_t *ranges;  // seq_count entries: (begin << 32) | end, empty when none
};
target_lists_t target_lists;

}  // namespace

void build_target_lists() {
  release_target_lists();
  size_t bounds = 0, entries = 0;
  for (uint32_t c = 0; c < divisor_count; c++)
    for (uint32_t i = 0; i < seq_count; i++) {
      bounds += divisors_720[c] + 1;
      for (uint32_t r = 0; r < divisors_720[c]; r++)
        for (const int32_t *l = SCL[i][c][r]; l != nullptr && *l >= 0; l++) entries++;
    }
  target_lists_t &t = target_lists;
  t.column = static_cast<uint32_t *>(safe_malloc(static_cast<size_t>(seq_count) * divisor_count * sizeof(uint32_t)));
  t.bounds = static_cast<uint32_t *>(safe_malloc(bounds * sizeof(uint32_t)));
  if (entries == 0) entries = 1;
  t.pool_subseq = static_cast<uint32_t *>(safe_malloc(entries * sizeof(uint32_t)));
  t.pool_d = static_cast<uint16_t *>(safe_malloc(entries * sizeof(uint16_t)));
  t.ranges = static_cast<uint64_t *>(safe_malloc((seq_count > 0 ? seq_count : 1) * sizeof(uint64_t)));
  uint32_t at = 0, next = 0;
  for (uint32_t c = 0; c < divisor_count; c++)
    for (uint32_t i = 0; i < seq_count; i++) {
      t.column[c * seq_count + i] = at;
      for (uint32_t r = 0; r < divisors_720[c]; r++) {
        t.bounds[at++] = next;
        for (const int32_t *l = SCL[i][c][r]; l != nullptr && *l >= 0; l++) {
          t.pool_subseq[next] = static_cast<uint32_t>(*l);
          t.pool_d[next++] = subseq_d[*l];
        }
      }
      t.bounds[at++] = next;
    }
  t.source = SCL;
}

namespace {

// Appends n targets with their subsequence indices already in place: e^d[j] times aL (plain), by the path's own
// multiplication by a constant: the base powers are gathered first, then multiplied as one vector. Whole groups
// are multiplied, so up to mul_group - 1 entries past the new count are overwritten (by the next list, or in
// the spare entries at the end of targets).
inline void append_targets(bsgs_state &st, const mod64_ops &ops, const uint16_t *d, uint32_t n, uint64_t aL) {
  uint64_t *const targets = st.targets + st.count;
  const uint64_t *const powers = base_powers;
  for (uint32_t j = 0; j < n; j++) targets[j] = powers[d[j]];
  ops.set_const(aL);
  ops.vec_mul_const(targets, n);
  st.count += n;
}

// Multiplications of a square-and-multiply exponentiation to e, for the counters.
inline uint64_t pow_mults(uint64_t e) {
  return e < 2 ? 0 : static_cast<uint64_t>(63 - __builtin_clzll(e) + __builtin_popcountll(e) - 1);
}

// Which power of y a value is: an index of the order table by hash (the high word, as the baby steps' hash),
// 1024 slots of j + 1 (0: empty) with linear probing, at most 720 filled. Filled while the table's chain is
// computed, in the shadow of its multiplications, so that each sequence's residue takes one probe rather than
// a search through up to o entries that mispredicts its exit. Only the slots the last prime filled are
// cleared.
constexpr uint32_t order_slots = 1024;
uint16_t order_index[order_slots];
uint16_t order_used[order_table_entries];
uint32_t order_used_count;

inline uint32_t order_slot(uint64_t X, uint32_t shift) {
  return (static_cast<uint32_t>(X >> 32) >> shift) & (order_slots - 1);
}

inline void order_clear() {
  for (uint32_t k = 0; k < order_used_count; k++) order_index[order_used[k]] = 0;
  order_used_count = 0;
}

inline void order_insert(uint64_t X, uint32_t j, uint32_t shift) {
  uint32_t h = order_slot(X, shift);
  while (order_index[h] != 0) h = (h + 1) & (order_slots - 1);
  order_index[h] = static_cast<uint16_t>(j + 1);
  order_used[order_used_count++] = static_cast<uint16_t>(h);
}

// The j < o with order_table[j] = X, or o when there is none.
inline uint32_t order_find(uint64_t X, uint32_t o, uint32_t shift) {
  for (uint32_t h = order_slot(X, shift);; h = (h + 1) & (order_slots - 1)) {
    const uint32_t v = order_index[h];
    if (v == 0) return o;
    if (order_table[v - 1] == X) return v - 1;
  }
}

}  // namespace

uint32_t baby_hash(uint64_t X) { return hash_of(X, hash_shift(), hsize_minus1); }

void release_target_lists() {
  target_lists_t &t = target_lists;
  safe_free(t.column);
  safe_free(t.bounds);
  safe_free(t.pool_subseq);
  safe_free(t.pool_d);
  safe_free(t.ranges);
  t = {};
}

int32_t lookup_baby(uint64_t X) { return find_baby(X, baby_table()); }

namespace {

// Inserts baby steps J, J+1, ... below baby into empty slots and returns baby, or the index of the first step
// whose slot was taken (its index is in the slot already, and the index it displaced is in *head). A function
// of its own, apart from the collisions and the timers, two steps a pass: on 32-bit ARM g++ then keeps the
// loop in registers, 11.5 instructions per step (with the collisions in the loop, or inlined, 14 to 21 with
// spills; four a pass spill again).
[[gnu::noinline]] uint32_t insert_until_collision(uint32_t J, uint32_t baby, uint32_t shift, uint32_t mask,
                                                  uint32_t empty, uint16_t *table, uint16_t *used, const uint64_t *bj,
                                                  uint32_t *head) {
  // Inserts step k; true when its slot was taken.
  const auto collides = [&](uint32_t k) {
    const uint32_t slot = hash_of(bj[k], shift, mask);
    const uint32_t h = table[slot];
    used[k] = static_cast<uint16_t>(slot);
    table[slot] = static_cast<uint16_t>(k);
    if (h == empty) return false;
    *head = h;
    return true;
  };
  for (; J + 2 <= baby; J += 2) {
    if (collides(J)) return J;
    if (collides(J + 1)) return J + 1;
  }
  if (J < baby && collides(J)) return J;
  return baby;
}

// The inserts of build_baby_table. Returns the number of steps inserted: baby, or the period of the steps.
uint32_t insert_baby_steps(uint32_t baby) {
  const uint32_t shift = hash_shift(), mask = hsize_minus1, empty = empty_slot;
  // Locals: a 16-bit store could alias the globals, which would then be reloaded after every store.
  uint16_t *const table = htable, *const used = hslot_used;
  const uint64_t *const bj = BJ64;
  uint32_t head = 0;
  // At a fill of a few per cent a collision is rare.
  for (uint32_t J = 0; (J = insert_until_collision(J, baby, shift, mask, empty, table, used, bj, &head)) < baby;
       J++) {
    const uint32_t slot = used[J];
    // The baby steps u^J repeat first at u^v = 1 = BJ64[0], whose slot is never empty: the period shows here,
    // among the rare collisions, instead of in a 64-bit compare of every step.
    if (bj[J] == bj[0]) {
      table[slot] = static_cast<uint16_t>(head);
      return J;
    }
    olist[J] = static_cast<uint16_t>(head ^ 0x8000);
    table[slot] = static_cast<uint16_t>(J | 0x8000);
  }
  return baby;
}

// Empties the slots the last build filled: a few hundred rather than all of them; four per pass, since on
// 32-bit ARM the loop's own count and branch cost as much as a slot.
void clear_used_slots() {
  uint16_t *const table = htable;
  const uint16_t *const used = hslot_used;
  const uint16_t empty = empty_slot;
  const uint32_t filled = hslot_used_count;
  uint32_t k = 0;
  for (; k + 4 <= filled; k += 4) {
    const uint32_t s0 = used[k], s1 = used[k + 1], s2 = used[k + 2], s3 = used[k + 3];
    table[s0] = empty, table[s1] = empty, table[s2] = empty, table[s3] = empty;
  }
  for (; k < filled; k++) table[used[k]] = empty;
}

}  // namespace

uint32_t build_baby_table(uint32_t baby) {
  uint64_t t = ks_start();
  clear_used_slots();
  ks_stop(ks_hash_reset, t, hslot_used_count);
  const uint32_t n = insert_baby_steps(baby);
  hslot_used_count = n;
  ks_stop(ks_hash_insert, t, n);
  return n < baby ? n : 0;
}

void report_hit(const bsgs_state &st, uint32_t i, uint32_t J, uint32_t j, uint64_t p) {
  report_factor(st.target_subseq[j], st.m_low + i * st.baby + J, p);
}

namespace {

// The first j in [j, count) whose target's slot is not empty, or count. A function of its own, apart from the
// lookup proper and its hit function, which need more registers than 32-bit ARM has to spare; and four targets
// a pass, reading up to three of the spare entries past count (a slot found there is cut back to count). At a
// fill of a few per cent this settles nearly every target: on 32-bit ARM in 7 instructions, against 18 for a
// miss that compared a baby step.
[[gnu::noinline]] uint32_t next_occupied(const uint64_t *targets, uint32_t j, uint32_t count,
                                         const baby_table_view &t) {
  const auto taken = [&](uint32_t k) { return t.table[hash_of(targets[k], t.shift, t.mask)] != t.empty; };
  for (; j < count; j += 4) {
    if (taken(j)) break;
    if (taken(j + 1)) return j + 1 < count ? j + 1 : count;
    if (taken(j + 2)) return j + 2 < count ? j + 2 : count;
    if (taken(j + 3)) return j + 3 < count ? j + 3 : count;
  }
  return j < count ? j : count;
}

}  // namespace

void lookup_targets(const bsgs_state &st, uint32_t count, uint32_t i, hit_fn hit, uint64_t p) {
  const uint64_t *const targets = st.targets;
  const baby_table_view tv = baby_table();
  for (uint32_t j = next_occupied(targets, 0, count, tv); j < count; j = next_occupied(targets, j + 1, count, tv)) {
    const int32_t J = find_baby(targets[j], tv);
    if (J >= 0) hit(st, i, static_cast<uint32_t>(J), j, p);
  }
}

void giant_steps(bsgs_state &st, const mod64_ops &ops, uint32_t count, uint32_t giant, hit_fn hit, uint64_t g,
                 uint64_t p) {
  ops.set_const(g);
  uint64_t t = ks_start();
  const uint32_t group = ops.mul_group;
  for (uint32_t i = 1; i < giant; i++) {
    ops.vec_mul_const(st.targets, count);
    ks_stop(ks_giant_mul, t, (count + group - 1) / group * group);
    lookup_targets(st, count, i, hit, p);
    ks_stop(ks_lookups, t, count);
  }
}

uint32_t subseq_targets(bsgs_state &st, const mod64_ops &ops, uint32_t seq, uint64_t aL) {
  const uint32_t first = SEQ[seq].first, n = SEQ[seq].last - first + 1;
  uint32_t *const target_subseq = st.target_subseq + st.count;
  for (uint32_t j = 0; j < n; j++) target_subseq[j] = first + j;
  append_targets(st, ops, subseq_d + first, n, aL);
  return n;
}

namespace {

// The chains of prime_powers, one multiplication step of each per call, so that a caller can step them
// beside a chain of its own: each chain waits some 15 cycles for every product, and two or three chains in
// one loop take about the time of the longest. L right to left (the squares of w are the chain, L picks up
// those of the bits of m_low, and the squares stay for the giant-step constant), u = f^Q left to right.
struct power_chains {
  smod64_const base, f;
  uint64_t square, L, u;
  uint32_t m, k, Q;
  int u_bit;
  bool L_started;
  prime_powers *pw;
};

// X*Y with the modulus of base. The multiplier's B' and W go to the step by value: 32-bit ARM's step reads the
// modulus through its record's address, and a new record for each multiplier was copied to memory every time
// (40 bytes; the chains took 3,700 guest instructions per prime under qemu-arm for some 40 steps).
inline uint64_t scaled_mul(uint64_t X, uint64_t Y, const smod64_const &base) {
  const smod64_const m = smod64_prepare_scaled(Y, base);
  return smod64_step_by(X, base, m.b, m.quot);
}

inline power_chains chains_start(uint64_t w, uint64_t f, uint32_t m_low, uint32_t Q, prime_powers &pw) {
  power_chains c;
  c.base = smod64_get_const();
  const uint64_t fs = smod64_scale(f);
  c.f = smod64_prepare_scaled(fs, c.base);
  c.square = w;
  c.L = smod64_one();
  c.u = fs;
  c.m = m_low;
  c.k = 0;
  c.Q = Q;
  c.u_bit = 30 - __builtin_clz(Q);
  c.L_started = false;
  const uint32_t bits = m_low == 0 ? 0 : 32 - static_cast<uint32_t>(__builtin_clz(m_low));
  pw.square_count = bits > 15 ? bits : 15;
  pw.mults = 0;
  c.pw = &pw;
  return c;
}

// One step of each chain still running; false when none is.
inline bool chains_step(power_chains &c) {
  prime_powers &pw = *c.pw;
  bool running = false;
  if (c.k < pw.square_count) {
    pw.squares[c.k] = c.square;
    if ((c.m >> c.k) & 1) {
      c.L = c.L_started ? scaled_mul(c.L, c.square, c.base) : c.square;
      pw.mults += c.L_started;
      c.L_started = true;
    }
    if (++c.k < pw.square_count) c.square = scaled_mul(c.square, c.square, c.base), pw.mults++;
    running = true;
  }
  if (c.u_bit >= 0) {
    c.u = scaled_mul(c.u, c.u, c.base);
    pw.mults++;
    if ((c.Q >> c.u_bit) & 1) c.u = smod64_step(c.u, c.f), pw.mults++;
    c.u_bit--;
    running = true;
  }
  if (!running) {
    pw.L = c.L;
    pw.u = c.u;
  }
  return running;
}

}  // namespace

uint64_t giant_constant(const prime_powers &pw, uint32_t baby) {
  // A product tree of the squares of baby's bits: two or three products deep instead of a chain of about 13.
  const smod64_const base = smod64_get_const();
  uint64_t f[32];
  uint32_t n = 0;
  for (uint32_t k = 0; k < pw.square_count; k++)
    if ((baby >> k) & 1) f[n++] = pw.squares[k];
  if (n == 0) return smod64_one();
  while (n > 1) {
    for (uint32_t i = 0; i + 1 < n; i += 2) f[i / 2] = scaled_mul(f[i], f[i + 1], base);
    if (n & 1) f[n / 2] = f[n - 1];
    n = (n + 1) / 2;
  }
  return f[0];
}

uint32_t select_subsequences(bsgs_state &st, const mod64_ops &ops, uint64_t f, uint64_t p, uint64_t w,
                             prime_powers &pw) {
  st.count = 0;
  uint64_t t = ks_start();
  power_chains chains = chains_start(w, f, st.m_low, subseq_Q, pw);
  // a*L for each sequence's multiplier a by one scaled step (a plain mulmod64 costs twice as much).
  smod64_const cL;
  int e = div_shift[mod64_small((p - 1) >> 1, congruence_modulus / 2)];
  if (skip_cubic_opt || e == 0) {
    while (chains_step(chains)) {
    }
    ks_stop(ks_single_pows, t, pw.mults);
    cL = smod64_prepare_scaled(pw.L, smod64_get_const());
    uint32_t lists = 0;
    for (uint32_t i = 0; i < seq_count; i++)
      if (st.seq_eligible[i]) subseq_targets(st, ops, i, times_L(sequence_multiplier(SEQ[i], p), cL)), lists++;
    ks_stop(ks_targets, t, st.count, lists);
    return st.count;
  }
  // y = f^dd has order o dividing gcd(p-1, 720); v^dd = y^n tells n mod o for a term divisible by p.
  const uint64_t dd = e > 0 ? div64_small(p - 1, static_cast<uint32_t>(e)) : (p - 1) >> (-e);
  const uint64_t one = smod64_one();
  // The eligible sequences' values, raised as one vector at the ends of targets and target_subseq, where the
  // targets written from the front never reach a value still to be read. f goes last: y = f^dd rides in the
  // same interleaved chains instead of running alone.
  const uint32_t tail = subseq_count - seq_count;
  uint64_t *values = st.targets + ((tail + 7) & ~7u);
  uint32_t *value_seq = st.target_subseq + tail;
  // Written for every sequence and kept for the eligible ones: no branch to mispredict on the filter's bits.
  uint32_t n = 0;
  for (uint32_t i = 0; i < seq_count; i++) {
    values[n] = smod64_scale(sequence_multiplier(SEQ[i], p));
    value_seq[n] = i;
    n += st.seq_eligible[i] != 0;
  }
  values[n] = smod64_scale(f);
  ops.vec_pow(values, n + 1, dd);
  const uint64_t y = values[n];
  ks_stop(ks_residue_pows, t, (n + 1) * pow_mults(dd), n + 1);
  const uint32_t shift = hash_shift();
  order_clear();
  order_table[0] = one;
  order_insert(one, 0, shift);
  order_table[1] = y;
  uint32_t o = 1;
  // The chains of L and u step along with this one.
  if (y != one) {
    // y as a local multiplier: smod64_mul would copy the global record to memory for every step.
    const smod64_const cy = smod64_prepare_scaled(y, chains.base);
    // The order divides 720 for a prime p; the bound keeps the table within its entries whatever p is.
    uint32_t j = 1;
    for (;;) {
      order_insert(order_table[j], j, shift);
      uint64_t next = smod64_step(order_table[j], cy);
      chains_step(chains);
      if (next == one || j == congruence_modulus) break;
      order_table[++j] = next;
    }
    o = j + 1;
  }
  while (chains_step(chains)) {
  }
  ks_stop(ks_order, t, o + pw.mults);
  cL = smod64_prepare_scaled(pw.L, smod64_get_const());
  if (o > congruence_modulus || congruence_modulus % o != 0) {
    // Cannot happen for a prime: search every subsequence rather than trust the test.
    for (uint32_t i = 0; i < seq_count; i++)
      if (st.seq_eligible[i]) subseq_targets(st, ops, i, times_L(sequence_multiplier(SEQ[i], p), cL));
    return st.count;
  }
  const uint32_t c = divisor_index[o];
  if (target_lists.source != SCL) build_target_lists();
  // First each sequence's residue j = n mod o by the order table's index (o when none: no term divisible by p),
  // and where its list's bounds lie; then the bounds, whose loads are independent of each other. ranges:
  // (begin << 32) | end in the pool, empty when none.
  uint64_t *const ranges = target_lists.ranges;
  const uint32_t *const column = target_lists.column + c * seq_count;
  for (uint32_t q = 0; q < n; q++) {
    const uint32_t j = order_find(values[q], o, shift);
    ranges[q] = j < o ? column[value_seq[q]] + j : UINT32_MAX;
  }
  const uint32_t *const bounds = target_lists.bounds;
  for (uint32_t q = 0; q < n; q++) {
    const uint64_t at = ranges[q];
    ranges[q] = at == UINT32_MAX ? 0 : (static_cast<uint64_t>(bounds[at]) << 32) | bounds[at + 1];
  }
  // Then the targets. The sequence index is read before this list's subsequences are written, which can
  // reach it; the ranges lie apart from the targets, whose groups may run past a list's end.
  uint32_t lists = 0;
  for (uint32_t q = 0; q < n; q++) {
    const uint32_t begin = static_cast<uint32_t>(ranges[q] >> 32), end = static_cast<uint32_t>(ranges[q]);
    if (begin == end) continue;
    const uint64_t aL = times_L(sequence_multiplier(SEQ[value_seq[q]], p), cL);
    memcpy(st.target_subseq + st.count, target_lists.pool_subseq + begin, (end - begin) * sizeof(uint32_t));
    append_targets(st, ops, target_lists.pool_d + begin, end - begin, aL);
    lists++;
  }
  ks_stop(ks_targets, t, st.count, lists);
  return st.count;
}

namespace {

// The stages stay separate functions so that a profile shows each one's share.

// base_powers[j] = e^j (scaled) for j = 0..Q; returns w = e^Q.
[[gnu::noinline]] uint64_t fill_base_powers(const mod64_ops &ops, uint64_t e, uint32_t Q) {
  base_powers[0] = smod64_one();
  ops.powers(base_powers, Q + 1, e);
  return base_powers[Q];
}

// BJ64[J] = u^J for J < baby, and their hash table; returns the period, or 0.
[[gnu::noinline]] uint32_t baby_steps(const mod64_ops &ops, uint64_t u, uint32_t baby) {
  uint64_t t = ks_start();
  BJ64[0] = smod64_one();
  ops.powers(BJ64, baby, u);
  ks_stop(ks_baby_powers, t, baby - 1);
  return build_baby_table(baby);
}

}  // namespace

void bsgs_search(bsgs_state &st, const mod64_ops &ops, uint64_t p) {
  uint64_t t = ks_start();
  const uint32_t eligible = legendre_filter(p, st.seq_eligible);
  ks_stop(ks_filter, t, seq_count);
  // b mod p: p may lie at or below a large base. A prime dividing b divides no term, since p > k.
  const uint64_t b = b_term < p ? b_term : b_term % p;
  if (eligible == 0 || b == 0) {
    if (kernel_stats_on) kernel_stats_prime(eligible > 0, false);
    return;
  }
  const uint64_t binv = b == 2 ? (p + 1) / 2 : invmod32_64(static_cast<uint32_t>(b), -1, p);
  const uint32_t Q = subseq_Q;

  t = ks_start();
  const uint64_t w = fill_base_powers(ops, dual_opt ? binv : b, Q);
  ks_stop(ks_base_powers, t, Q);
  const uint64_t f = dual_opt ? b : binv;
  prime_powers pw;
  const uint32_t count = select_subsequences(st, ops, f, p, w, pw);
  if (kernel_stats_on) kernel_stats_prime(true, count > 0);
  if (count == 0) return;
  const uint32_t baby = steps[count].baby, giant = steps[count].giant;
  st.baby = baby;
  st.giant = giant;

  const uint32_t v = baby_steps(ops, smod64_unscale(pw.u), baby);
  if (v > 0) {
    // u has order v < baby: every solution recurs with period v, and the table holds every power of u.
    const uint64_t end = static_cast<uint64_t>(baby) * giant;
    for (uint32_t j = 0; j < count; j++) {
      int32_t J = lookup_baby(st.targets[j]);
      if (J < 0) continue;
      for (uint64_t F = static_cast<uint32_t>(J); F < end; F += v) {
        uint64_t m = st.m_low + F;
        if (m > UINT32_MAX) break;
        report_factor(st.target_subseq[j], static_cast<uint32_t>(m), p);
      }
    }
    return;
  }
  t = ks_start();
  lookup_targets(st, count, 0, report_hit, p);
  ks_stop(ks_lookups, t, count);
  if (giant >= 2) {
    const uint64_t g = smod64_unscale(giant_constant(pw, baby));
    ks_stop(ks_single_pows, t, __builtin_popcount(baby) - 1);
    giant_steps(st, ops, count, giant, report_hit, g, p);
  }
}

