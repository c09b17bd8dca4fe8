// The dat and ABCD readers in-process: the sequences and exponents they build, the base and form they
// settle, and the "Sieved to" depth. (Their messages are checked on the real program in tests/e2e.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "common/run_program.h"
#include "quorvel/abcd_file.h"
#include "quorvel/dat_file.h"
#include "quorvel/sequences.h"
#include "support/settings.h"

namespace {
// The readers leave their results in globals (SEQ, seq_count, b_term, dual_opt), so SetUp clears
// these before each test. A test that needs another dual_opt must set it in its body, before the
// read.
struct reader_fixture : testing::Test {
  temp_dir dir;
  void SetUp() override {
    seq_count = 0;  // the old records leak; each test reads into a table of its own
    SEQ = nullptr;
    b_term = 0;
    dual_opt = 0;
  }
  std::string write(const std::string &content) {
    dir.write("t.txt", content);
    return dir.file("t.txt");
  }
  // Returns the reader's term count; the sequences themselves are left in SEQ. Stdout is captured
  // and dropped to keep the reader's messages out of the test output.
  uint32_t read_dat(const std::string &content, int32_t c) {
    std::string name = write(content);
    testing::internal::CaptureStdout();
    uint32_t terms = read_dat_file(name.c_str(), c);
    testing::internal::GetCapturedStdout();
    return terms;
  }
  uint64_t sieved_to = 0;  // what the last read_abcd returned
  uint32_t read_abcd(const std::string &content, uint64_t given_pmin = 0) {
    std::string name = write(content);
    testing::internal::CaptureStdout();
    abcd_read read = read_abcd_file(name.c_str(), given_pmin);
    testing::internal::GetCapturedStdout();
    sieved_to = read.sieved_to;
    return read.terms;
  }
};

// Copies the ncount exponents of sequence i. There is no bounds check, so tests assert seq_count
// first where the number of sequences is in question.
std::vector<uint32_t> exponents(uint32_t i) { return std::vector<uint32_t>(SEQ[i].N, SEQ[i].N + SEQ[i].ncount); }

using DatFile = reader_fixture;
using AbcdFile = reader_fixture;
}  // namespace

TEST_F(DatFile, DifferencesFollowTheLeadingNumber) {
  // The 1000 ahead of the k line adds no term. Signed lines add to the exponent before them
  // (0+5=5, 5+2=7), while the bare 10 stands for itself.
  EXPECT_EQ(read_dat("1000\nk=3\n+5\n+2\n10\n", +1), 3u);
  ASSERT_EQ(seq_count, 1u);
  EXPECT_EQ(SEQ[0].k, 3u);
  EXPECT_EQ(SEQ[0].c, 1);
  EXPECT_EQ(exponents(0), (std::vector<uint32_t>{5, 7, 10}));
  EXPECT_EQ(b_term, 2u);
}

TEST_F(DatFile, EachKLineStartsASequenceFromZero) {
  // A repeated k still opens a new sequence, and its running exponent restarts: +9 gives 9, not
  // 7+9=16. The remark line leaves the sum alone.
  EXPECT_EQ(read_dat("k=5\n+7\nk=5\n# remark\n+9\n+1\n", -1), 3u);
  ASSERT_EQ(seq_count, 2u);
  EXPECT_EQ(SEQ[1].k, 5u);
  EXPECT_EQ(SEQ[1].c, -1);
  EXPECT_EQ(exponents(0), (std::vector<uint32_t>{7}));
  EXPECT_EQ(exponents(1), (std::vector<uint32_t>{9, 10}));
}

TEST_F(DatFile, UnorderedExponentsAreSortedWithoutRepeats) {
  // The +2 follows the second 10 and gives 12. Five lines make four terms because 10 occurs twice.
  EXPECT_EQ(read_dat("k=3\n10\n5\n10\n+2\n7\n", +1), 4u);
  EXPECT_EQ(exponents(0), (std::vector<uint32_t>{5, 7, 10, 12}));
}

TEST_F(DatFile, ADifferenceUpTo32BitsIsKept) {
  // 4294967290+5 is 2^32-1, the largest value a uint32_t exponent can hold.
  EXPECT_EQ(read_dat("k=3\n4294967290\n+5\n", +1), 2u);
  EXPECT_EQ(exponents(0), (std::vector<uint32_t>{4294967290u, 4294967295u}));
}

TEST_F(AbcdFile, DualFormFromTheFirstHeader) {
  // The bracketed number is itself a term, so the second header yields one with no lines after it.
  // Later lines are differences: 10, 10+2=12, 12+4=16.
  EXPECT_EQ(read_abcd("ABCD 1*2^$a+5 [10]\n2\n4\nABCD 1*2^$a-7 [3]\n"), 4u);
  EXPECT_EQ(dual_opt, 1);
  ASSERT_EQ(seq_count, 2u);
  EXPECT_EQ(SEQ[0].k, 5u);
  EXPECT_EQ(SEQ[0].c, 1);
  EXPECT_EQ(exponents(0), (std::vector<uint32_t>{10, 12, 16}));
  EXPECT_EQ(SEQ[1].k, 7u);
  EXPECT_EQ(SEQ[1].c, -1);
  EXPECT_EQ(b_term, 2u);
}

TEST_F(AbcdFile, StandardFormWithDepth) {
  // The difference 0 repeats 106 and adds no term. The depth is above 2^32, so it must pass
  // through in 64 bits.
  EXPECT_EQ(read_abcd("ABCD 3*5^$a-1 [100] // Sieved to 25000000000\n6\n0\n2\n"), 3u);
  EXPECT_EQ(dual_opt, 0);
  EXPECT_EQ(b_term, 5u);
  EXPECT_EQ(SEQ[0].c, -1);
  EXPECT_EQ(exponents(0), (std::vector<uint32_t>{100, 106, 108}));
  EXPECT_EQ(sieved_to, 25000000000ull);
}

// A later header is compared with the first one's depth, as with a -p of that value.
TEST_F(AbcdFile, TheFirstHeaderDepthStands) {
  read_abcd("ABCD 3*2^$a-1 [100] // Sieved to 1000\nABCD 5*2^$a-1 [100] // Sieved to 2000\n");
  EXPECT_EQ(sieved_to, 1000u);
}

TEST_F(AbcdFile, DualOptionMakesPlusOneADualSequence) {
  dual_opt = 1;
  EXPECT_EQ(read_abcd("ABCD 1*2^$a+1 [7]\n"), 1u);
  ASSERT_EQ(seq_count, 1u);
  EXPECT_EQ(SEQ[0].k, 1u);
  EXPECT_EQ(SEQ[0].c, 1);
  // The exit check matches stderr, so the child process points its stdout there first; the
  // parent's stdout is untouched.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        check_sequences();
      },
      testing::ExitedWithCode(1), "^ERROR: 2\\^n\\+1: b\\^n\\+/-k must satisfy \\|k\\|>1\\.");
}

TEST_F(AbcdFile, NotAnAbcdFile) {
  // In turn: a first line that is no header, a header without its bracketed exponent, and an empty
  // file.
  EXPECT_EQ(read_abcd("5\nABCD 3*2^$a+1 [5]\n"), 0u);
  EXPECT_EQ(read_abcd("ABCD 3*2^$a+1\n"), 0u);
  EXPECT_EQ(read_abcd(""), 0u);
  EXPECT_EQ(seq_count, 0u);
}
