// The sieve run and the step sizing. With i subsequences to search a prime costs about baby + i*giant
// multiplications; giant near sqrt(r/i) balances the two, and baby stays below 32767 because baby-step
// indices are 15 bits. The hash table aims at a fill of at most 0.6 and grows while it fits the L1 cache.
#include "quorvel/sieve_run.h"

#include <cmath>

#include "quorvel/bsgs.h"
#include "quorvel/children.h"
#include "quorvel/kernel_stats.h"
#include "quorvel/options.h"
#include "quorvel/sequences.h"
#include "quorvel/subseq.h"
#include "support/alloc.h"
#include "support/cpu.h"
#include "support/output.h"
#include "support/progress.h"
#include "support/settings.h"

namespace {

uint32_t m_range() { return n_max / subseq_Q - n_min / subseq_Q + 1; }

// ---- the search variant ----

bsgs_state search_state;
code_path search_path;  // the run's path, kept here so that each prime picks its arithmetic without a call

void build_search(const code_path &path) {
  search_path = path;
  bsgs_state &st = search_state;
  st.m_low = n_min / subseq_Q;
  st.targets = alloc_vector_u64(subseq_count + 15);
  st.target_subseq = static_cast<uint32_t *>(safe_malloc(subseq_count * sizeof(uint32_t)));
  st.seq_eligible = static_cast<uint8_t *>(safe_malloc(seq_count));
  baby_max = build_steps();
  size_hash_table(baby_max);
  align_steps(8, baby_max);
  if (verbose_opt >= 2)
    report(1, "BSGS range: %u*%u - %u*%u.", steps[1].baby, steps[1].giant, steps[subseq_count].baby,
           steps[subseq_count].giant);
  if (SCL != nullptr) build_target_lists();
  kernel_stats_init();
}

// The fast path takes its FMA loops below 2^50 and the 64-bit multiply above: one record or the other.
void search_prime(uint64_t p) {
  const mod64_ops &ops = code_path_ops(search_path, p);
  ops.init(p);
  bsgs_search(search_state, ops, p);
}

void release_search() {
  bsgs_state &st = search_state;
  safe_free(st.targets);
  safe_free(st.target_subseq);
  safe_free(st.seq_eligible);
  st = {};
  kernel_free_tables();
}

// ---- the run ----

const bsgs_kernel *run_kernel = nullptr;  // the variant built, from the first run of the process

}  // namespace

const bsgs_kernel bsgs_search_kernel = {build_search, search_prime, release_search};

const bsgs_kernel &bsgs_kernel_for(const code_path &) { return bsgs_search_kernel; }

prime_callback sieve_begin() {
  if (run_kernel == nullptr) {
    run_kernel = &bsgs_kernel_for(run_code_path());
    run_kernel->build(run_code_path());
  }
  if (num_children == 0) return run_kernel->sieve_prime;
  // Status, progress and checkpoints follow the slowest child; a broken pipe also stops the run.
  progress_hooks.event_p = children_min_p;
  progress_hooks.sigpipe_events = true;
  start_children(p_min, run_kernel->sieve_prime);
  return parent_thread;
}

bool sieve_finish(uint64_t *stopped_at) {
  kernel_stats_write(run_code_path().name);
  if (num_children > 0 && finish_children(p_max) != 0) {
    *stopped_at = children_min_p();
    return false;
  }
  return true;
}

void kernel_release() {
  if (run_kernel == nullptr) return;
  run_kernel->release();
  run_kernel = nullptr;
}

void kernel_free_tables() {
  safe_free(steps);
  safe_free(BJ64);
  safe_free(order_table);
  safe_free(base_powers);
  safe_free(olist);
  safe_free(htable);
  safe_free(hslot_used);
  release_target_lists();
  steps = nullptr;
  hslot_used = nullptr;
  hslot_used_count = 0;
  BJ64 = nullptr;
  order_table = nullptr;
  base_powers = nullptr;
  olist = nullptr;
  htable = nullptr;
}

uint32_t build_steps() {
  steps = static_cast<step_pair *>(safe_malloc((subseq_count + 1) * sizeof(step_pair)));
  steps[0] = {0, 0};
  const uint32_t r = m_range();
  const uint32_t min_giant = min_giant_opt > 0 ? min_giant_opt : 1;
  uint32_t largest = 0;
  for (uint32_t i = 1; i <= subseq_count; i++) {
    double g = rint(sqrt(static_cast<double>(r) / i) * scale_giant_opt);
    if (g < min_giant) g = min_giant;
    uint32_t giant = g < r ? static_cast<uint32_t>(g) : r;
    double bb = ceil(static_cast<double>(r) / giant);
    uint32_t baby = bb < r ? static_cast<uint32_t>(bb) : r;
    if (baby > 32766) {
      giant = static_cast<uint32_t>(ceil(r / 32766.0));
      baby = static_cast<uint32_t>(ceil(static_cast<double>(r) / giant));
    }
    steps[i] = {baby, giant};
    if (baby > largest) largest = baby;
  }
  return largest;
}

void align_steps(uint32_t block, uint32_t baby_max) {
  const uint64_t r = m_range();
  for (uint32_t i = 1; i <= subseq_count; i++) {
    const uint32_t baby = steps[i].baby, giant = steps[i].giant;
    if (baby % block == 0) continue;
    const uint64_t baby8 = (baby + block - 1) / block * block;
    uint64_t giant2 = giant;
    if (giant > 1 && (giant - 1) * baby8 >= r) giant2 = (r + baby8 - 1) / baby8;
    if (giant2 < 1) giant2 = 1;
    const uint64_t baby2 = (r + giant2 - 1) / giant2;  // the smallest with baby2*giant2 >= r; at most baby8
    if (baby2 <= baby_max) steps[i] = {static_cast<uint32_t>(baby2), static_cast<uint32_t>(giant2)};
  }
}

void size_hash_table(uint32_t baby_max) {
  if (hashtable_size != 0) {
    hsize = hashtable_size / 2;
    if (hsize > 32768) error("Hashtable size %uKb is too large, recompile with SHORT_HASHTABLE=0", hashtable_size / 1024);
  } else {
    const uint32_t x = baby_max > 8 ? baby_max : 8;
    uint32_t h = 256;
    while (0.6 * h < x) h *= 2;
    const uint32_t B = L1_cache_size * 1024;
    if (B / 2 <= x && x < B) h /= 2;
    uint32_t t = h;
    if (2 * h < B && h <= x / 0.1 * 0.5) t = 2 * h;
    if (B > 4 * t && t <= x / 0.1 * 0.5) t = 2 * t;
    hsize = t < 32768 ? t : 32768;
  }
  hsize_minus1 = hsize - 1;
  htable = static_cast<uint16_t *>(safe_malloc(hsize * sizeof(uint16_t)));
  olist = static_cast<uint16_t *>(safe_malloc((baby_max > 0 ? baby_max : 1) * sizeof(uint16_t)));
  hslot_used = static_cast<uint16_t *>(safe_malloc((baby_max > 0 ? baby_max : 1) * sizeof(uint16_t)));
  hslot_used_count = 0;
  // The baby steps (two spare entries); the vector loops' padding comes with them.
  BJ64 = alloc_vector_u64(baby_max + 2);
  order_table = alloc_vector_u64(order_table_entries);
  base_powers = alloc_vector_u64(subseq_Q + 1);
  empty_slot = static_cast<uint16_t>(baby_max + 1);
  for (uint32_t i = 0; i < hsize; i++) htable[i] = empty_slot;
  if (verbose_opt >= 1)
    report(1, "Using %uKb for the baby-steps giant-steps hashtable, maximum density %.2f.", 2 * hsize / 1024,
           static_cast<double>(baby_max) / hsize);
}

