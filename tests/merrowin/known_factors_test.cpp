// Known factors in-process: lines that cannot be used are only warned about (also when a number does not fit
// its field, or the line is longer than the line buffer), factors that cannot be checked still remove their
// terms, p = 0 and 1 remove nothing, p = 2 is checked, and a true factor at or below n and b is verified
// (n and b reduced first).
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
      "13 | 1000*12^1000+1\n"                   // 13 below n, above b
      "(12*12^12-1)%1\n"                        // p = 1 divides nothing: kept
      "0 | 13*12^13-1\n"                        // and p = 0
      // Numbers that sscanf would wrap to another term's: 4294967306 is 10 + 2^32, -4294967283 is 13.
      "72057594037927936 | 4294967306*12^4294967306+1\n"
      "(4294967306*12^10-1)%72057594037927936\n"
      "72057594037927936 | 13*12^13-4294967297\n"
      "99999999999999999999 | 10*12^10-1\n"
      // Over the line buffer: no piece of it counts, though the second would read as a factor of 11*12^11-1.
      "72057594037927936 | 12*12^12+1" + std::string(230, ' ') + "72057594037927936 | 11*12^11-1\n";
  // 1000*12^1000+1 mod 13: 1000 = 12 = -1, 12^1000 = (-1)^1000 = 1, so -1*1+1 = 0: 13 divides it.
  std::string shown = captured([&] { remove_known_factors(path("k.txt", text).c_str()); });
  for (const char *line : {"7 | 10*3^10+1", "garbage", "72057594037927936 | 4294967306*12^4294967306+1",
                           "(4294967306*12^10-1)%72057594037927936", "72057594037927936 | 13*12^13-4294967297",
                           "99999999999999999999 | 10*12^10-1"})
    EXPECT_NE(shown.find(std::string("WARNING: Ignoring unparsed line: ") + line + "\n"), std::string::npos) << line;
  EXPECT_NE(shown.find("WARNING: Ignoring unparsed line: 72057594037927936 | 12*12^12+1 "), std::string::npos);
  EXPECT_NE(shown.find("WARNING: Cannot check out of range factor: 72057594037927936 | 11*12^11+1"), std::string::npos);
  EXPECT_NE(shown.find("WARNING: Ignoring p < 2, not a factor: (12*12^12-1)%1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("WARNING: Ignoring p < 2, not a factor: 0 | 13*12^13-1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Removed 2 terms with factors in `"), std::string::npos) << shown;
  EXPECT_EQ(entries(1), (std::vector<uint32_t>{10, 12, 13}));
  EXPECT_EQ(entries(0), (std::vector<uint32_t>{10, 11, 12, 13, 1000}));
}

// p = 2 divides n*b^n+c exactly when n and b are both odd.
TEST_F(KnownFactors, TwoIsCheckedExactly) {
  b_term = 3;
  for (uint32_t n : {10, 11, 12, 13}) add_term(n, -1), add_term(n, +1);
  std::string shown = captured([&] { remove_known_factors(path("k.txt", "2 | 11*3^11+1\n(13*3^13-1)%2\n").c_str()); });
  EXPECT_NE(shown.find("Removed 2 terms with factors in `"), std::string::npos) << shown;
  EXPECT_EQ(entries(1), (std::vector<uint32_t>{10, 12, 13}));
  EXPECT_EQ(entries(0), (std::vector<uint32_t>{10, 11, 12}));
}

using KnownFactorsDeathTest = terms_fixture;

TEST_F(KnownFactorsDeathTest, AFactorThatDoesNotDivideIsFatal) {
  b_term = 12;
  for (uint32_t n : {10, 11, 12, 13}) add_term(n, +1);
  // 10*12^10+1 is 1 mod 5 (5 below both n and b), and odd.
  for (const char *line : {"5 | 10*12^10+1", "2 | 10*12^10+1"}) {
    std::string name = path("k.txt", std::string(line) + "\n");
    std::string pattern = std::string("Factor does not divide: ") + line[0] + " \\| 10\\*12\\^10\\+1";
    EXPECT_EXIT((stdout_to_stderr(), remove_known_factors(name.c_str())), testing::ExitedWithCode(1), pattern) << line;
  }
}

}  // namespace
