// Subsequence decomposition: chooses the common Q by a per-prime cost model over the 24 even divisors of
// 720, splits every sequence into one subsequence per exponent residue d mod Q with a bitmap of its terms,
// and builds the congruence tables (for every divisor e of 720 and residue r mod e, the subsequences that hold
// a term with n = r mod e) that the kernel's power-residue test selects from.
#include "quorvel/subseq.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "quorvel/options.h"
#include "quorvel/sequences.h"
#include "support/alloc.h"
#include "support/bitmap.h"
#include "support/gcd.h"
#include "support/output.h"
#include "support/settings.h"

subseq_t *SUBSEQ = nullptr;
uint32_t subseq_count = 0;
uint16_t *subseq_d = nullptr;
uint32_t m_low = 0, m_high = 0;
scl_row *SCL = nullptr;

namespace {

// Steps as the sieve run will size them for E subsequences per prime; returns the cost of one prime.
double prime_cost(double r, uint32_t Q, double E, double extra) {
  double g = std::max(rint(sqrt(r / E) * scale_giant_opt), static_cast<double>(min_giant_opt));
  double giant = std::min(static_cast<double>(static_cast<uint32_t>(g)), r);
  if (giant < 1) giant = 1;  // a zero scale and minimum would otherwise divide by zero below
  double baby = std::min(ceil(r / giant), r);
  if (baby > 32766) {
    giant = ceil(r / 32766);
    baby = ceil(r / giant);
  }
  return 1.1 * baby + E * (giant - 1) + Q / 2.0 + E + extra;
}

// The distinct exponent residues mod 720 of sequence i (through them, the residues mod any divisor).
std::vector<uint16_t> residues_720(const seq_t &s) {
  std::vector<bool> seen(720, false);
  std::vector<uint16_t> list;
  for (uint32_t j = 0; j < s.ncount; j++) {
    uint32_t r = s.N[j] % 720;
    if (!seen[r]) {
      seen[r] = true;
      list.push_back(static_cast<uint16_t>(r));
    }
  }
  return list;
}

}  // namespace

uint32_t choose_subseq_Q(uint32_t *count) {
  uint32_t candidates[24];
  uint32_t occupancy[24] = {};
  uint32_t nq = 0;
  for (uint32_t j = 1; j <= 360; j++)
    if (360 % j == 0) candidates[nq++] = 2 * j;

  std::vector<uint32_t> stamp(720, UINT32_MAX);
  for (uint32_t i = 0; i < seq_count; i++) {
    std::vector<uint16_t> res = residues_720(SEQ[i]);
    for (uint32_t q = 0; q < nq; q++) {
      uint32_t mark = i * 24 + q;  // unique per (sequence, candidate), so the stamps never need clearing
      for (uint16_t r : res) {
        uint32_t x = r % candidates[q];
        if (stamp[x] != mark) {
          stamp[x] = mark;
          occupancy[q]++;
        }
      }
    }
  }

  uint32_t best_Q = candidates[0], best_s = occupancy[0];
  double best_w = 0;
  for (uint32_t q = 0; q < nq; q++) {
    uint32_t Q = candidates[q], s = occupancy[q];
    double r = static_cast<double>(n_max / Q - n_min / Q + 1);
    double w;
    if (skip_cubic_opt) {
      w = prime_cost(r, Q, std::max((s + 1) / 2, 1u), 0);
    } else {
      double cost[721] = {};
      for (uint32_t e : divisors_720) {
        if (e % 2 != 0) continue;
        double E = std::max((s + e - 1) / e, 1u);
        cost[e] = prime_cost(r, Q, E, e == 2 ? 0 : 0.8 * E);
      }
      w = 0;
      for (uint32_t x = 2; x <= 720; x += 2)
        if (gcd32(x + 1, 720) == 1) w += cost[gcd32(x, 720)];
    }
    if (verbose_opt >= 2)
      report(1, "Q=%u, s=%u, %%=%.2f, w=%.0f.", Q, s, 100.0 * s / (static_cast<double>(Q) * seq_count), w);
    if (Q == subseq_Q) w = 1.0;
    if (q == 0 || w < best_w) {
      best_w = w;
      best_Q = Q;
      best_s = s;
    }
  }
  *count = best_s;
  return best_Q;
}

namespace {

// Column c of the congruence tables of sequence i, from each subsequence's residues mod 720. Returns the
// bytes the column takes, counted as the target does (4 per pointer and per list entry).
uint64_t build_scl_column(uint32_t i, uint32_t c, const std::vector<std::vector<uint16_t>> &res) {
  uint32_t e = divisors_720[c];
  const seq_t &s = SEQ[i];
  std::vector<uint32_t> hits(e, 0), stamp(e, UINT32_MAX);
  for (uint32_t x = s.first; x <= s.last; x++)
    for (uint16_t R : res[x - s.first]) {
      uint32_t r = R % e;
      if (stamp[r] != x) {
        stamp[r] = x;
        hits[r]++;
      }
    }
  uint64_t entries = 0;
  for (uint32_t r = 0; r < e; r++)
    if (hits[r] > 0) entries += hits[r] + 1;

  auto lists = static_cast<const int32_t **>(safe_malloc(e * sizeof(int32_t *)));
  auto block = static_cast<int32_t *>(safe_malloc(entries * sizeof(int32_t)));
  std::vector<int32_t *> fill(e, nullptr);
  int32_t *next = block;
  for (uint32_t r = 0; r < e; r++) {
    if (hits[r] == 0) {
      lists[r] = nullptr;
      continue;
    }
    lists[r] = next;
    fill[r] = next;
    next += hits[r] + 1;
    next[-1] = -1;
  }
  std::fill(stamp.begin(), stamp.end(), UINT32_MAX);
  for (uint32_t x = s.first; x <= s.last; x++)
    for (uint16_t R : res[x - s.first]) {
      uint32_t r = R % e;
      if (stamp[r] != x) {
        stamp[r] = x;
        *fill[r]++ = static_cast<int32_t>(x);
      }
    }
  SCL[i][c] = lists;
  return 4ull * e + 4ull * entries;
}

// Residues mod 720 of the remaining terms of subsequence x, scanning its bitmap from the lowest bit; a
// subsequence can reach at most 720/Q of them, so the scan stops once it has.
std::vector<uint16_t> subseq_residues(uint32_t x, uint32_t bits) {
  std::vector<bool> seen(720, false);
  std::vector<uint16_t> list;
  uint32_t most = 720 / subseq_Q;
  for (uint32_t b = bitmap_first_set(SUBSEQ[x].bitmap); b < bits && list.size() < most;
       b = bitmap_next_set(SUBSEQ[x].bitmap, b + 1)) {
    uint32_t R = (subseq_Q % 720 * ((m_low + b) % 720) + subseq_d[x]) % 720;
    if (!seen[R]) {
      seen[R] = true;
      list.push_back(static_cast<uint16_t>(R));
    }
  }
  return list;
}

}  // namespace

void split_sequences() {
  uint32_t count = 0;
  uint32_t Q = choose_subseq_Q(&count);
  subseq_Q = Q;
  subseq_count = count;
  SUBSEQ = static_cast<subseq_t *>(safe_malloc(static_cast<size_t>(count) * sizeof(subseq_t)));
  subseq_d = static_cast<uint16_t *>(safe_malloc(static_cast<size_t>(count) * sizeof(uint16_t)));
  m_low = n_min / Q;
  m_high = n_max / Q;
  uint32_t bits = m_high - m_low + 1;

  std::vector<uint32_t> smallest(Q), step(Q), index(Q);
  uint32_t x = 0;
  for (uint32_t i = 0; i < seq_count; i++) {
    seq_t &s = SEQ[i];
    std::fill(smallest.begin(), smallest.end(), UINT32_MAX);
    std::fill(step.begin(), step.end(), 0);
    // The smallest exponent of each class first, so that the order of the list does not matter.
    for (uint32_t j = 0; j < s.ncount; j++) smallest[s.N[j] % Q] = std::min(smallest[s.N[j] % Q], s.N[j]);
    for (uint32_t j = 0; j < s.ncount; j++) {
      uint32_t d = s.N[j] % Q;
      step[d] = gcd32(step[d], s.N[j] - smallest[d]);
    }
    s.first = x;
    for (uint32_t d = 0; d < Q; d++) {
      if (smallest[d] == UINT32_MAX) continue;
      subseq_t &t = SUBSEQ[x];
      subseq_d[x] = static_cast<uint16_t>(d);
      t.seq = i;
      t.bitmap = bitmap_alloc(bits);
      t.step = step[d] == 0 ? 1 : step[d];
      t.residue = smallest[d] % t.step;
      index[d] = x++;
    }
    s.last = x - 1;
    for (uint32_t j = 0; j < s.ncount; j++) bitmap_set(SUBSEQ[index[s.N[j] % Q]].bitmap, s.N[j] / Q - m_low);
    safe_free(s.N);
    s.N = nullptr;
    s.ncount = 0;
  }

  report(1, "Split %u base %u sequence%s into %u base %u^%u subsequence%s.", seq_count, b_term,
         seq_count == 1 ? "" : "s", subseq_count, b_term, Q, subseq_count == 1 ? "" : "s");
  if (verbose_opt >= 1)
    report(1, "Using %uKb for subsequence bitmaps.",
           static_cast<uint32_t>(static_cast<uint64_t>(subseq_count) * (m_high - m_low) / 8192));

  if (skip_cubic_opt) {
    SCL = nullptr;
    return;
  }
  SCL = static_cast<scl_row *>(safe_malloc(static_cast<size_t>(seq_count) * sizeof(scl_row)));
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < seq_count; i++) {
    std::vector<std::vector<uint16_t>> res;
    for (uint32_t y = SEQ[i].first; y <= SEQ[i].last; y++) res.push_back(subseq_residues(y, bits));
    for (uint32_t c = 0; c < divisor_count; c++) bytes += build_scl_column(i, c, res);
  }
  if (verbose_opt >= 1)
    report(1, "Using %uKb for subsequence congruence tables.", static_cast<uint32_t>(bytes / 1024));
}
