// Factor reporting: new factors and duplicates in both forms, duplicates beyond the sieved range (with
// exponents past 2^32), terms equal to p, -q and --log-factors, a wrong hit, files that cannot be written,
// and verify_factor against direct computation, including primes at or below the base.
#include <gtest/gtest.h>

#include "common/capture.h"
#include "quorvel/children.h"
#include "quorvel/factors.h"
#include "support/bitmap.h"
#include "support/events.h"
#include "support/mod64.h"
#include "support/output.h"
#include "table_cases.h"

namespace {

// The term as the factor line must show it, written out here independently.
std::string term_text(uint32_t b, int dual, uint32_t k, int32_t c, uint64_t n) {
  if (dual) return std::to_string(b) + "^" + std::to_string(n) + (c > 0 ? "+" : "-") + std::to_string(k);
  return std::to_string(k) + "*" + std::to_string(b) + "^" + std::to_string(n) + (c > 0 ? "+1" : "-1");
}

struct hit {
  uint32_t seq, n, s, m;
  uint64_t p;
};

// The first (exponent, prime) pair of sequence i with p dividing the term, by brute force.
hit find_hit(const table_case &tc, uint32_t i) {
  const seq_spec &q = tc.seqs[i];
  for (uint32_t p : primes_between(721, 200000))
    for (uint32_t n : q.n)
      if (term_divisible(pow_small(tc.b, n, p), q.k, q.c, tc.dual, p)) return {i, n, subseq_of(i, n), n / subseq_Q, p};
  ADD_FAILURE() << "no factor found";
  return {};
}

// Fresh settings and files for one case.
struct factor_setup {
  temp_dir dir;
  std::string factors, duplicates, log;
  explicit factor_setup(const table_case &tc)
      : factors(dir.file("factors.txt")), duplicates(dir.file("dups.txt")), log(dir.file("quorvel.log")) {
    captured([&] { setup_tables(tc); });
    factors_file_name = factors.c_str();
    duplicates_file_name = nullptr;
    log_file_name = log.c_str();
    quiet_opt = 0;
    log_factors_opt = 0;
    factor_count = 0;
    num_children = 0;
    child_num = -1;
    take_event(EV_FACTOR);
  }
  ~factor_setup() { log_file_name = nullptr; }
};

std::string report(const hit &h) {
  mod64_init(h.p);
  return captured([&] { report_factor(h.s, h.m, h.p); });
}

}  // namespace

TEST(ReportFactor, NewFactorThenDuplicate) {
  const table_case cases[] = {
      {2, 0, {{3, 1, {100, 102, 104, 110, 130, 200, 400}}}, 0},
      {2, 1, {{5, 1, {101, 103, 150, 200, 301}}}, 0},
      {2, 1, {{7, -1, {64, 65, 66, 67, 68}}, {9, 1, {70, 90}}}, 4},
      {10, 0, {{3, -1, {20, 21, 22, 23, 24, 25}}}, 6},
      {6, 0, {{5, 1, {33, 57}}, {11, -1, {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52}}}, 0},
  };
  for (const table_case &tc : cases) {
    SCOPED_TRACE(describe(tc));
    factor_setup fs(tc);
    hit h = find_hit(tc, static_cast<uint32_t>(tc.seqs.size() - 1));
    const seq_spec &q = tc.seqs[h.seq];
    std::string line = std::to_string(h.p) + " | " + term_text(tc.b, tc.dual, q.k, q.c, h.n);
    std::string out = report(h);
    EXPECT_EQ(lines_of(out), std::vector<std::string>{line});
    EXPECT_EQ(fs.dir.read("factors.txt"), line + "\n");
    EXPECT_EQ(factor_count, 1u);
    EXPECT_TRUE(take_event(EV_FACTOR));
    EXPECT_FALSE(bitmap_test(SUBSEQ[h.s].bitmap, h.m - m_low));

    // The term is gone: without a duplicates file the hit leaves no trace.
    out = report(h);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(take_event(EV_FACTOR));
    EXPECT_FALSE(fs.dir.exists("dups.txt"));

    duplicates_file_name = fs.duplicates.c_str();
    out = report(h);
    EXPECT_EQ(lines_of(out), std::vector<std::string>{line + " (duplicate)"});
    EXPECT_EQ(fs.dir.read("dups.txt"), line + "\n");
    EXPECT_EQ(fs.dir.read("factors.txt"), line + "\n");
    EXPECT_EQ(factor_count, 1u);
    EXPECT_TRUE(take_event(EV_FACTOR));
    EXPECT_EQ(fs.dir.read("quorvel.log"), "");  // duplicates are not logged
  }
}

// A hit past m_high (the kernel searches up to m_low + baby*giant) is a duplicate, and its exponent can
// pass 2^32: the line must name the true term, in both forms and with both signs.
TEST(ReportFactor, DuplicateBeyondRangeWithLargeExponent) {
  const table_case cases[] = {
      {2, 0, {{3, 1, {1000, 1100, 1200, 1300, 1440, 2000}}}, 720},
      {2, 0, {{5, -1, {1000, 1100, 1200, 1300, 1440, 2000}}}, 720},
      {2, 1, {{5, 1, {1001, 1100, 1203, 1300, 1441, 2000}}}, 720},
      {2, 1, {{7, -1, {1000, 1101, 1200, 1303, 1440, 2001}}}, 720},
  };
  for (const table_case &tc : cases) {
    SCOPED_TRACE(describe(tc));
    factor_setup fs(tc);
    hit h = find_hit(tc, 0);
    const seq_spec &q = tc.seqs[0];
    uint64_t order = 1;
    for (uint64_t t = 2 % h.p; t != 1; t = t * 2 % h.p) order++;
    uint32_t d = h.n % 720;
    uint64_t m0 = h.n / 720, K = (UINT32_MAX - m0) / order;
    uint64_t m = m0 + order * K;  // n = 720*m + d has the same residue modulo the order of 2
    ASSERT_GT(720 * m + d, uint64_t{UINT32_MAX});
    duplicates_file_name = fs.duplicates.c_str();
    mod64_init(h.p);
    std::string out = captured([&] { report_factor(h.s, static_cast<uint32_t>(m), h.p); });
    std::string line = std::to_string(h.p) + " | " + term_text(2, tc.dual, q.k, q.c, 720 * m + d);
    EXPECT_EQ(fs.dir.read("dups.txt"), line + "\n");
    EXPECT_EQ(lines_of(out), std::vector<std::string>{line + " (duplicate)"});
    EXPECT_FALSE(fs.dir.exists("factors.txt"));
    EXPECT_TRUE(bitmap_test(SUBSEQ[h.s].bitmap, h.m - m_low));  // the term itself stays
  }
}

TEST(ReportFactor, TermEqualToPrime) {
  struct {
    table_case tc;
    uint32_t n;
    uint64_t p;
    const char *name;
  } cases[] = {
      {{2, 0, {{3, 1, {6, 8, 10, 12}}}, 2}, 8, 769, "3*2^8+1"},
      {{2, 1, {{5, -1, {9, 10, 11}}}, 2}, 10, 1019, "2^10-5"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    factor_setup fs(c.tc);
    hit h = {0, c.n, subseq_of(0, c.n), c.n / subseq_Q, c.p};
    std::string out = report(h);
    EXPECT_EQ(lines_of(out), std::vector<std::string>{std::string(c.name) + " is prime."});
    EXPECT_NE(fs.dir.read("quorvel.log").find(std::string(" ") + c.name + " is prime.\n"), std::string::npos);
    EXPECT_FALSE(fs.dir.exists("factors.txt"));
    EXPECT_EQ(factor_count, 0u);
    EXPECT_TRUE(bitmap_test(SUBSEQ[h.s].bitmap, h.m - m_low));
  }
}

TEST(ReportFactor, QuietAndLogFactors) {
  table_case tc = {2, 0, {{3, 1, {100, 102, 104, 110, 130, 200, 400}}}, 0};
  struct {
    int quiet, log;
  } cases[] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
  for (auto &c : cases) {
    SCOPED_TRACE("quiet " + std::to_string(c.quiet) + " log " + std::to_string(c.log));
    factor_setup fs(tc);
    quiet_opt = c.quiet;
    log_factors_opt = c.log;
    hit h = find_hit(tc, 0);
    std::string line = std::to_string(h.p) + " | " + term_text(2, 0, 3, 1, h.n);
    std::string out = report(h);
    EXPECT_EQ(out, c.quiet ? "" : line + "\n");
    EXPECT_EQ(take_event(EV_FACTOR), !c.quiet);
    EXPECT_EQ(fs.dir.read("factors.txt"), line + "\n");
    EXPECT_EQ(factor_count, 1u);
    std::string log = fs.dir.read("quorvel.log");
    EXPECT_EQ(log.find(" " + line + "\n") != std::string::npos, c.log == 1) << log;
  }
  quiet_opt = 0;
  log_factors_opt = 0;
}

// A wrong hit, or a factor line that cannot be written whole, stops the program before the term is
// removed and before anything is written for it.
TEST(ReportFactor, FatalCases) {
  table_case tc = {2, 0, {{3, 1, {100, 102, 104, 110, 130, 200, 400}}}, 0};
  {
    factor_setup fs(tc);
    hit h = find_hit(tc, 0);
    uint64_t wrong = h.p + 2;
    while (primes_between(wrong, wrong).empty() || term_divisible(pow_small(2, h.n, wrong), 3, 1, 0, wrong)) wrong += 2;
    std::string message = "ERROR: " + std::to_string(wrong) + " DOES NOT DIVIDE 3\\*2\\^" + std::to_string(h.n) + "\\+1\\.";
    EXPECT_FATAL(
        {
          mod64_init(wrong);
          report_factor(h.s, h.m, wrong);
        },
        message);
    EXPECT_FALSE(fs.dir.exists("factors.txt"));
  }
  struct {
    const char *factors, *duplicates;
    bool duplicate;
    const char *message;
  } cases[] = {
      {"/dev/full", nullptr, false, "ERROR: Could not write factor to file `/dev/full'\\."},
      {"/no/such/dir/factors.txt", nullptr, false, "ERROR: Failed to open output file `/no/such/dir/factors.txt'\\."},
      {nullptr, "/dev/full", true, "ERROR: Could not write factor to file `/dev/full'\\."},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.message);
    factor_setup fs(tc);
    hit h = find_hit(tc, 0);
    if (c.factors) factors_file_name = c.factors;
    if (c.duplicates) duplicates_file_name = c.duplicates;
    if (c.duplicate) bitmap_clear(SUBSEQ[h.s].bitmap, h.m - m_low);
    EXPECT_FATAL(
        {
          mod64_init(h.p);
          report_factor(h.s, h.m, h.p);
        },
        c.message);
  }
}

// verify_factor against the direct value of k*b^n + c mod p, for random terms and for terms made to be
// divisible, with bases above some of the primes, and with the parent's arithmetic set for another prime.
TEST(VerifyFactor, MatchesDirectComputation) {
  std::mt19937 rng(8);
  std::vector<uint32_t> primes = primes_between(721, 300000);
  auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  const uint32_t bases[] = {2, 3, 10, 1000, 65537, 4000000007u};
  int divisible = 0;
  for (int round = 0; round < 3000; round++) {
    b_term = bases[pick(0, 5)];
    uint64_t p = primes[pick(0, static_cast<uint32_t>(primes.size() - 1))];
    uint32_t k = pick(0, 1) ? pick(1, 1000) : pick(1, 0xFFFFFFFF);
    int64_t c = pick(0, 1) ? 1 : -1;
    if (pick(0, 2) == 0) c = pick(0, 1) ? int64_t{k} : -int64_t{k}, k = 1;  // the dual form's call
    uint64_t n = pick(0, 1) ? pick(0, 3000) : (uint64_t{pick(0, 0xFFFFFFFF)} << 8) + pick(0, 255);
    uint64_t bn = pow_small(b_term, n, p);
    if (pick(0, 1)) {
      // Make it divisible: take c = -k*b^n mod p when that is small enough to be a sequence's constant.
      uint64_t minus = (p - k % p * bn % p) % p;
      if (minus != 0) c = pick(0, 1) ? static_cast<int64_t>(minus) : static_cast<int64_t>(minus) - static_cast<int64_t>(p);
    }
    uint64_t cm = static_cast<uint64_t>((c % static_cast<int64_t>(p) + static_cast<int64_t>(p)) % static_cast<int64_t>(p));
    bool want = (k % p * bn + cm) % p == 0;
    divisible += want;
    num_children = pick(0, 1);
    mod64_init(num_children ? 1000003 : p);
    ASSERT_EQ(verify_factor(k, c, n, p), want ? 1 : 0) << k << "*" << b_term << "^" << n << (c > 0 ? "+" : "") << c
                                                       << " mod " << p;
  }
  num_children = 0;
  EXPECT_GT(divisible, 500);
}

// A range's start takes back the factors file's lines of the range that name terms of the sieve, in both
// forms: their terms leave the sieve and count once; other lines change nothing. With a duplicates file,
// the kernel's hit on such a term at the line's own prime is no duplicate to write, nor is a duplicate line
// already in the duplicates file.
TEST(RemoveFactoredTerms, TakesBackTheRangesLinesOfTheSieve) {
  const table_case cases[] = {
      {2, 0, {{3, 1, {100, 102, 104, 110, 130, 200, 400}}, {5, -1, {101, 150, 160}}}, 0},
      {2, 1, {{5, 1, {101, 103, 150, 200, 301}}, {7, -1, {64, 65, 66, 67, 68}}}, 4},
  };
  for (const table_case &tc : cases) {
    SCOPED_TRACE(describe(tc));
    factor_setup fs(tc);
    hit in = find_hit(tc, 0), below = find_hit(tc, 1);
    if (in.p < below.p) std::swap(in, below);
    ASSERT_NE(in.p, below.p);
    auto line_of = [&](const hit &h, uint64_t n) {
      const seq_spec &q = tc.seqs[h.seq];
      return std::to_string(h.p) + " | " + term_text(tc.b, tc.dual, q.k, q.c, n) + "\n";
    };
    // The same sequence's term that the order of 2 modulo p further on p divides too: not in the sieve.
    uint64_t order = 1;
    for (uint64_t t = 2 % in.p; t != 1; t = t * 2 % in.p) order++;
    fs.dir.write("factors.txt", line_of(in, in.n) + line_of(in, in.n) +  // the same line twice counts once
                                    "no factors\n" + line_of(below, below.n) +  // below the range
                                    line_of(in, in.n + order) +                  // a term not in the sieve
                                    std::to_string(in.p) + " | 3^1+" + std::to_string(in.p - 3) + "\n");  // base 3
    range_start = p_min = below.p + 1;
    p_max = 200000;
    duplicates_file_name = fs.duplicates.c_str();
    fs.dir.write("dups.txt", "");
    EXPECT_EQ(captured([] { remove_factored_terms(); }), "");
    EXPECT_EQ(factor_count, 1u);
    EXPECT_FALSE(bitmap_test(SUBSEQ[in.s].bitmap, in.m - m_low));
    EXPECT_TRUE(bitmap_test(SUBSEQ[below.s].bitmap, below.m - m_low));
    // The resumed run meets the term again at the line's prime: nothing to write.
    EXPECT_EQ(report(in), "");
    EXPECT_EQ(fs.dir.read("dups.txt"), "");
    duplicates_file_name = nullptr;
  }
}
