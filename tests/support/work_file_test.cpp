// The work file's first line: the ranges it yields, "No more work", and each fatal outcome.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/capture.h"
#include "common/run_program.h"
#include "support/output.h"
#include "support/work_file.h"

namespace {

// Two limits of the range end: B*10^9 below 2^56, and within 64 bits.
constexpr uint64_t limit_2p56 = 72057594;
// Integer division rounds down to 18446744073, the largest end whose product with the unit still
// fits 64 bits. Both limits are inclusive: the tables below accept an end equal to the limit.
constexpr uint64_t limit_2p64 = UINT64_MAX / range_unit;

struct read_result {
  bool got;
  uint64_t a = 0; uint64_t b = 0;
  std::string out;
};

// Serves only the outcomes that return. A fatal first line ends the process, so those cases call
// read_work_range inside EXPECT_EXIT instead.
read_result read_range(const std::string &file, uint64_t limit) {
  read_result r{false, 0, 0, ""};
  r.out = captured([&] { r.got = read_work_range(file.c_str(), &r.a, &r.b, limit); });
  return r;
}

}  // namespace

TEST(WorkFile, FirstLineGivesTheRange) {
  // Blanks, tabs, commas and dashes separate the numbers, alone or mixed. Leading blank lines are
  // skipped, text after the second number is ignored and the final newline is optional, so the
  // fifth case yields 1000 and 1001 and never reaches 2000 3000. An end of 72057594 is the last
  // one accepted below 2^56.
  const struct {
    const char *text;
    uint64_t a, b, limit;
  } cases[] = {
      {"1000 1001\n", 1000, 1001, limit_2p56},
      {"1000,1001\n", 1000, 1001, limit_2p56},
      {"1000 - 1001\n", 1000, 1001, limit_2p56},
      {"1000\t1001", 1000, 1001, limit_2p56},
      {"\n\n   1000 ,-\t 1001 tail\n2000 3000\n", 1000, 1001, limit_2p56},
      {"0 72057594\n", 0, 72057594, limit_2p56},
      {"10,20\n", 10, 20, limit_2p64},
      {"10 18446744073\n", 10, 18446744073ULL, limit_2p64},
  };
  temp_dir dir;
  for (const auto &c : cases) {
    dir.write("work.txt", c.text);
    read_result r = read_range(dir.file("work.txt"), c.limit);
    EXPECT_TRUE(r.got) << c.text;
    EXPECT_EQ(r.a, c.a) << c.text;
    EXPECT_EQ(r.b, c.b) << c.text;
    // A range that is read prints nothing.
    EXPECT_EQ(r.out, "") << c.text;
  }
}

TEST(WorkFile, EmptyFileMeansNoMoreWork) {
  temp_dir dir;
  // A file of nothing but blank lines counts as empty, not as malformed.
  for (const char *text : {"", "\n\n  \n"}) {
    dir.write("qv5work.txt", text);
    read_result r = read_range(dir.file("qv5work.txt"), limit_2p56);
    EXPECT_FALSE(r.got) << '"' << text << '"';
    EXPECT_EQ(r.out, "No more work in `" + dir.file("qv5work.txt") + "'.\n");
  }
}

TEST(WorkFile, BadFirstLinesAreFatal) {
  // Both numbers must stand on one line: 1000 and 1001 on separate lines are malformed, although
  // blank lines before the first number are allowed. The end must exceed the start, so 1000 1000
  // is refused too. 72057595 is one above the limit it is tested with.
  const struct {
    const char *text;
    uint64_t limit;
    const char *message;  // before " in `FILE'."
  } cases[] = {
      {"1000\n", limit_2p56, "Malformed first line"},
      {"1000 \n", limit_2p56, "Malformed first line"},
      {"1000\n1001\n", limit_2p56, "Malformed first line"},
      {"range 1000 1001\n", limit_2p56, "Malformed first line"},
      {"1000;1001\n", limit_2p56, "Malformed first line"},
      {"1001 1000\n", limit_2p56, "Bad range 1001,1000"},
      {"1000 1000\n", limit_2p56, "Bad range 1000,1000"},
      {"1000 72057595\n", limit_2p56, "Range end 72057595 too high"},
      {"18446744074,18446744075\n", limit_2p64, "Range end 18446744075 too high"},
  };
  temp_dir dir;
  const std::string file = dir.file("work.txt");
  for (const auto &c : cases) {
    dir.write("work.txt", c.text);
    // The call exits, so it runs in a child process. EXPECT_EXIT matches only stderr, hence stdout
    // is redirected there first; the anchors ^ and $ demand that the message be the whole output.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          uint64_t a = 0; uint64_t b = 0;
          read_work_range(file.c_str(), &a, &b, c.limit);
        },
        testing::ExitedWithCode(1), std::string("^ERROR: ") + c.message + " in `" + file + "'\\.\n$")
        << c.text;
  }
}

TEST(WorkFile, UnreadableFilesAreFatal) {
  temp_dir dir;
  const std::string missing = dir.file("missing.txt");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        uint64_t a = 0; uint64_t b = 0;
        read_work_range(missing.c_str(), &a, &b, limit_2p56);
      },
      testing::ExitedWithCode(1), "^ERROR: Failed to open input file `" + missing + "'\\.\n$");
  // A directory opens but cannot be read.
  const std::string folder = dir.file("folder");
  // Without the folder the call would fail at opening and give the other message.
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // A read error must be told apart from the end of the file, which would pass as "No more work".
  EXPECT_EXIT(
      {
        dup2(2, 1);
        uint64_t a = 0; uint64_t b = 0;
        read_work_range(folder.c_str(), &a, &b, limit_2p56);
      },
      testing::ExitedWithCode(1), "^ERROR: Error while reading `" + folder + "'\\.\n$");
}
