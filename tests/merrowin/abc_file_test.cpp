// ABC files in-process: what each header form reads (base, lists, the "Sieved to" depth, -b and -C
// filters, the spellings of numbers sscanf accepts), every layout write_abc_file produces read back to the
// same remaining terms with its data lines as they must be byte for byte, and an output file that cannot be
// written ending the program with the old file kept. (The refusals of bad lines are the end-to-end table of
// merrowin_refusals_test.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "merrowin/abc_file.h"
#include "tests/merrowin/terms_fixture.h"

namespace {

struct AbcFile : terms_fixture {
  uint64_t sieved_to = 0;  // what the last read returned
  void read(const std::string &content) {
    std::string name = path("in.txt", content);
    captured([&] { sieved_to = read_abc_file(name.c_str(), 0); });
  }
};

TEST_F(AbcFile, GeneralFormSetsBaseListsAndDepth) {
  read("ABC $a*$b^$a$c // Sieved to 1000\n5 3 1\n7 3 -1\n");
  EXPECT_EQ(b_term, 3u);
  EXPECT_EQ(entries(1), std::vector<uint32_t>{5});
  EXPECT_EQ(entries(0), std::vector<uint32_t>{7});
  EXPECT_EQ(sieved_to, 1000u);
}

TEST_F(AbcFile, CommandLinePminOtherThanTheHeaderIsWarnedAbout) {
  std::string shown =
      captured([&] { sieved_to = read_abc_file(path("in.txt", "ABC $a*2^$a+1 // Sieved to 1000\n5\n").c_str(), 5000); });
  EXPECT_EQ(sieved_to, 1000u);
  EXPECT_NE(shown.find("WARNING: --pmin=5000 from command line overrides pmin=1000 from `"), std::string::npos);
}

TEST_F(AbcFile, HeaderWithoutNumberHasNoDepth) {
  read("ABC $a*$b^$a$c // no depth here\n5 2 1\n");
  EXPECT_EQ(sieved_to, 0u);
}

TEST_F(AbcFile, BaseOptionSkipsOtherBases) {
  base_opt = 5;
  read("ABC $a*$b^$a$c\n5 3 1\n6 5 1\n7 3 -1\n8 5 -1\n");
  EXPECT_EQ(entries(1), std::vector<uint32_t>{6});
  EXPECT_EQ(entries(0), std::vector<uint32_t>{8});
}

TEST_F(AbcFile, BaseOptionSkipsAFixedBaseFileWhole) {
  base_opt = 5;
  read("ABC $a*3^$a-1\n10\n11\n");
  EXPECT_EQ(total_terms(), 0u);
}

TEST_F(AbcFile, PerLineSignWithPlusRuns) {
  read("ABC $a*7^$a+$b // Sieved to 99\n10 1\n11 -1\n12 +1\n");
  EXPECT_EQ(b_term, 7u);
  EXPECT_EQ(entries(1), (std::vector<uint32_t>{10, 12}));
  EXPECT_EQ(entries(0), std::vector<uint32_t>{11});
  EXPECT_EQ(sieved_to, 99u);
}

TEST_F(AbcFile, CullenOnlyDropsWoodallTerms) {
  cw_opt[0] = 0;
  read("ABC $a*2^$a$b\n10 1\n11 -1\n12 1\n");
  EXPECT_EQ(entries(1), (std::vector<uint32_t>{10, 12}));
  EXPECT_EQ(ncount[0], 0u);
}

// Signs with and without '+', numbers run together where sscanf's " " allows none, blanks around them, and
// a line as long as the line buffer takes.
TEST_F(AbcFile, EverySpellingSscanfAcceptsStillReads) {
  std::string long_line = std::string(250, ' ') + "41 -1\n";  // 255 characters and the line end
  read("ABC $a*5^$a$b\n10 +1\n11 -1\n12 1\n13+1\n14-1\n\t15 \t-1 \r\n" + long_line);
  EXPECT_EQ(entries(1), (std::vector<uint32_t>{10, 12, 13}));
  EXPECT_EQ(entries(0), (std::vector<uint32_t>{11, 14, 15, 41}));
  free_term_tables();
  read("ABC $a*$b^$a$c\n+20 5 1\n21 5-1\n");
  EXPECT_EQ(entries(1), std::vector<uint32_t>{20});
  EXPECT_EQ(entries(0), std::vector<uint32_t>{21});
}

struct layout_case {
  const char *name;
  bool woodall, cullen, multisieve;
  const char *header;      // the start of the header written
  const char *first_line;  // printf form of the first data line (n: the first remaining exponent)
  const char *last_line;   // and of the last (n: the last remaining exponent)
};

class AbcLayout : public AbcFile, public testing::WithParamInterface<layout_case> {};

TEST_P(AbcLayout, WrittenFileReadsBackToTheRemainingTerms) {
  const layout_case &c = GetParam();
  std::string text = "ABC $a*$b^$a$c\n";
  for (uint32_t n = 10; n < 30; n++) {
    if (c.woodall) text += std::to_string(n) + " 6 -1\n";
    if (c.cullen) text += std::to_string(n * 2) + " 6 1\n";
  }
  read(text);
  dummy_opt = 5;  // the gaps of 10 get dummies, which must not be written
  captured(build_tables);
  // Some terms have factors.
  for (int i = 0; i < 2; i++)
    for (uint32_t j = 0; j < tcount[i]; j += 3) bitmap_set(eliminated[i], j);
  std::vector<uint32_t> left[2];
  for (int i = 0; i < 2; i++)
    for (uint32_t j = 0; j < tcount[i]; j++)
      if (!bitmap_test(eliminated[i], j)) left[i].push_back(exponents[i][j]);
  multisieve_opt = c.multisieve;
  std::string out = dir.file("out.txt");
  std::string shown = captured([&] { write_abc_file(1, 123456789, out.c_str()); });
  std::string written = dir.read("out.txt");
  EXPECT_EQ(written.rfind(c.header, 0), 0u) << written;
  // Byte for byte: the reader would also take a line that lost its '+', so reading back cannot tell.
  std::vector<std::string> lines = lines_of(written);
  ASSERT_GE(lines.size(), 3u);
  const std::vector<uint32_t> &first = c.woodall ? left[0] : left[1];
  const std::vector<uint32_t> &last = c.cullen ? left[1] : left[0];
  char want[64];
  snprintf(want, sizeof want, c.first_line, first.front());
  EXPECT_EQ(lines[1], want);
  snprintf(want, sizeof want, c.last_line, last.back());
  EXPECT_EQ(lines.back(), want);
  EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
  size_t total = left[0].size() + left[1].size();
  EXPECT_NE(shown.find("Wrote " + std::to_string(total) + " terms n*6^n"), std::string::npos) << shown;

  free_term_tables();
  multisieve_opt = 0;
  read(written);
  EXPECT_EQ(b_term, 6u);
  EXPECT_EQ(sieved_to, 123456789u);
  EXPECT_EQ(entries(0), left[0]);
  EXPECT_EQ(entries(1), left[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AbcLayout,
    testing::Values(layout_case{"both", true, true, false, "ABC $a*6^$a$b // Sieved to 123456789 with merrowin\n",
                                "%u -1", "%u +1"},
                    layout_case{"cullen", false, true, false,
                                "ABC $a*6^$a+1 // Sieved to 123456789 with merrowin\n", "%u", "%u"},
                    layout_case{"woodall", true, false, false,
                                "ABC $a*6^$a-1 // Sieved to 123456789 with merrowin\n", "%u", "%u"},
                    layout_case{"multisieve", true, true, true, "ABC $a*$b^$a$c // CW Sieved to: 123456789\n",
                                "%u 6 -1", "%u 6 +1"}),
    [](const testing::TestParamInfo<layout_case> &info) { return std::string(info.param.name); });

using AbcFileDeathTest = AbcFile;

// The output file is the sieve's result: one that cannot be written whole ends the program (before the
// checkpoint could go), and the file it was to replace stays as it was.
TEST_F(AbcFileDeathTest, AnOutputFileThatCannotBeWrittenIsFatalAndTheOldOneStays) {
  std::string text = "ABC $a*2^$a+1\n";
  for (int n = 1000; n < 2000; n++) text += std::to_string(n) + "\n";
  read(text);
  captured(build_tables);
  std::string missing_dir = dir.file("no/such/out.txt");
  EXPECT_EXIT((stdout_to_stderr(), write_abc_file(1, 99, missing_dir.c_str())), testing::ExitedWithCode(1),
              "ERROR: Failed to open output file `.*no/such/out.txt'\\.");

  // A full disk, as a file-size limit: the old text and the message fit, the new text does not.
  dir.write("out.txt", "ABC $a*2^$a+1\n10\n");
  std::string out = dir.file("out.txt");
  auto write_on_full_disk = [&] {
    stdout_to_stderr();
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = 2000;
    setrlimit(RLIMIT_FSIZE, &limit);
    write_abc_file(1, 99, out.c_str());
  };
  EXPECT_EXIT(write_on_full_disk(), testing::ExitedWithCode(1), "ERROR: Writing to file `.*out.txt' failed\\.");
  EXPECT_EQ(dir.read("out.txt"), "ABC $a*2^$a+1\n10\n");
  EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
}

}  // namespace
