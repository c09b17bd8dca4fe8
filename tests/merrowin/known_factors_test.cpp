// Known factors in-process: lines that cannot be used are only warned about, factors that cannot be checked
// still remove their terms, and a true factor at or below n and b is verified (n and b reduced first).
#include <gtest/gtest.h>

#include "merrowin/known_factors.h"
#include "tests/merrowin/terms_fixture.h"

namespace {

using KnownFactors = terms_fixture;

TEST_F(KnownFactors, WarnsAboutUnusableLinesAndRemovesTheRest) {
  b_term = 12;
  for (uint32_t n : {10, 11, 12, 13, 1000}) add_term(n, -1), add_term(n, +1);
  std::string text =
      "7 | 10*3^10+1\n"                         // another base: ignored
      "garbage\n"                               // ignored
      "72057594037927936 | 11*12^11+1\n"        // p = 2^56 cannot be checked: removed unchecked
      "(12*12^12-1)%2\n"                        // p < 3: removed unchecked
      "13 | 1000*12^1000+1\n";                  // 13 below n, above b
  // 1000*12^1000+1 mod 13: 1000 = 12 = -1, 12^1000 = (-1)^1000 = 1, so -1*1+1 = 0: 13 divides it.
  std::string shown = captured([&] { remove_known_factors(path("k.txt", text).c_str()); });
  EXPECT_NE(shown.find("WARNING: Ignoring unparsed line: 7 | 10*3^10+1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("WARNING: Ignoring unparsed line: garbage"), std::string::npos) << shown;
  EXPECT_NE(shown.find("WARNING: Cannot check out of range factor: 72057594037927936 | 11*12^11+1"), std::string::npos);
  EXPECT_NE(shown.find("WARNING: Cannot check out of range factor: (12*12^12-1)%2"), std::string::npos);
  EXPECT_NE(shown.find("Removed 3 terms with factors in `"), std::string::npos) << shown;
  EXPECT_EQ(entries(1), (std::vector<uint32_t>{10, 12, 13}));
  EXPECT_EQ(entries(0), (std::vector<uint32_t>{10, 11, 13, 1000}));
}

using KnownFactorsDeathTest = terms_fixture;

TEST_F(KnownFactorsDeathTest, AFactorBelowTheBaseThatDoesNotDivideIsFatal) {
  b_term = 12;
  for (uint32_t n : {10, 11, 12, 13}) add_term(n, +1);
  // 10*12^10+1 is 1 mod 5 (5 below both n and b).
  std::string name = path("k.txt", "5 | 10*12^10+1\n");
  EXPECT_EXIT((stdout_to_stderr(), remove_known_factors(name.c_str())), testing::ExitedWithCode(1), "Factor does not divide: 5 \\| 10\\*12\\^10\\+1");
}

}  // namespace
