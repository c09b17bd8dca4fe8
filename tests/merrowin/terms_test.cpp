// merrowin's term tables: sorting, the dummy terms that split wide gaps (automatic threshold and -d), the gap
// indices, and the limits (entries, memory) checked before anything is allocated.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "merrowin/terms.h"
#include "tests/merrowin/terms_fixture.h"

namespace {

using TermTables = terms_fixture;

void add_all(const std::vector<uint32_t> &ns, int32_t c) {
  for (uint32_t n : ns) add_term(n, c);
}

TEST_F(TermTables, AutomaticThresholdLeavesAnEvenSpreadAlone) {
  // T = 9900 * 6.0 / 4 = 14850, D = 14800: no gap is wider.
  add_all({10000, 100, 300, 200}, +1);
  build_tables();
  EXPECT_EQ(entries(1), (std::vector<uint32_t>{100, 200, 300, 10000}));
  EXPECT_EQ(gmul, 100u);
  EXPECT_EQ(dummy_threshold(), 14800u);
  EXPECT_EQ(tcount[1], 4u);
  EXPECT_EQ(std::vector<uint32_t>(G[1], G[1] + 3), (std::vector<uint32_t>{0, 0, 96}));
  EXPECT_EQ(gmax, 96u);
  EXPECT_EQ(n_min, 100u);
  EXPECT_EQ(n_max, 10000u);
}

TEST_F(TermTables, DummyOptionSplitsTheWideGap) {
  // -d 1000: the gap of 9700 gets (9700 - 1) / 1000 = 9 dummies, 9700 / 10 = 970 rounded down to 900 apart.
  dummy_opt = 1000;
  add_all({100, 200, 300, 10000}, -1);
  std::string shown = captured([] {
    verbose_opt = 1;
    build_tables();
  });
  std::vector<uint32_t> want = {100, 200, 300};
  for (uint32_t n = 1900; n <= 9100; n += 900) want.push_back(n);
  want.push_back(10000);
  EXPECT_EQ(entries(0), want);
  EXPECT_EQ(dummies(0), std::vector<uint32_t>(want.begin() + 3, want.end() - 1));
  EXPECT_EQ(ncount[0], 4u);
  EXPECT_EQ(tcount[0], 13u);
  for (uint32_t j = 0; j + 1 < tcount[0]; j++) EXPECT_EQ(G[0][j], (N[0][j + 1] - N[0][j]) / 100 - 1);
  EXPECT_NE(shown.find("Added 9 dummy terms to fill gaps greater than 1000 between exponents."), std::string::npos)
      << shown;
}

TEST_F(TermTables, ThresholdIsCappedByTheL1CacheAndSharedByBothLists) {
  // Woodall: 2..41 and 100000: (99998 * 6.0 / 41) = 14633 above 16 * 1 * 128 = 2048, so D = 2048.
  std::vector<uint32_t> w;
  for (uint32_t n = 2; n <= 41; n++) w.push_back(n);
  w.push_back(100000);
  add_all(w, -1);
  add_all({5, 7, 9, 11}, +1);
  build_tables();
  EXPECT_EQ(tcount[1], 4u);
  EXPECT_EQ(tcount[0], 41u + (100000 - 41 - 1) / 2048);
  for (uint32_t j = 0; j + 1 < tcount[0]; j++) EXPECT_LE(N[0][j + 1] - N[0][j], 2048u + 48u);
}

TEST_F(TermTables, FiltersWhileReading) {
  n_min = 10;
  n_max = 20;
  cw_opt[0] = 0;  // -C
  add_all({9, 10, 20, 21}, +1);
  add_all({12, 13}, -1);
  EXPECT_EQ(ncount[1], 2u);
  EXPECT_EQ(ncount[0], 0u);
}

using TermTablesDeathTest = terms_fixture;

TEST_F(TermTablesDeathTest, TooManyEntriesEndsBeforeAnyAllocation) {
  // -d 2 over a gap of almost 2^32 would need 2^31 dummies: refused by count, not by a failed allocation.
  dummy_opt = 2;
  add_all({2, 3, 4, 4294967295u}, +1);
  EXPECT_EXIT((stdout_to_stderr(), build_tables()), testing::ExitedWithCode(1),
              "Sieve has 2147483649 `\\+1' terms, maximum is 2147483647");
}

// Four exponents and -d 3: (4294967295 - 4 - 1) / 3 = 1431655763 dummies, 11 GB of tables that a process
// limited to 1 GB of address space (under qemu-arm: the emulator's 32-bit one) refuses by their size, not by
// a failed allocation after growing.
TEST_F(TermTablesDeathTest, TablesLargerThanTheMemoryAvailableAreRefusedBeforeAnyAllocation) {
  dummy_opt = 3;
  add_all({2, 3, 4, 4294967295u}, +1);
  auto in_one_gigabyte = [] {
    stdout_to_stderr();
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = 1 << 30;
    setrlimit(RLIMIT_AS, &limit);
    build_tables();
  };
  EXPECT_EXIT(in_one_gigabyte(), testing::ExitedWithCode(1),
              "Sieve needs [0-9]+ Kb for 1431655767 terms and dummy terms, more than the [0-9]+ Kb of memory "
              "available\\.");
}

TEST_F(TermTablesDeathTest, ListChecks) {
  add_all({5, 6, 7}, +1);
  EXPECT_EXIT((stdout_to_stderr(), build_tables()), testing::ExitedWithCode(1), "Sieve contains 3 `\\+1' terms, at least 4 are needed.");
}

}  // namespace
