// Text-file services: per-process file names, data lines (blank, comment and over-long lines), line errors,
// failed opens, and the command-line file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "support/files.h"
#include "support/output.h"

namespace {
// All data lines of a text, as next_data_line returns them, with the line number after each.
std::vector<std::pair<std::string, int>> data_lines(const temp_dir &dir, const std::string &text) {
  dir.write("data.txt", text);
  std::string name = dir.file("data.txt");
  FILE *f = safe_fopen(name.c_str(), "r", error);
  std::vector<std::pair<std::string, int>> lines;
  while (const char *line = next_data_line(f)) lines.emplace_back(line, line_number);
  safe_fclose(f, name.c_str());
  return lines;
}

using lines_t = std::vector<std::pair<std::string, int>>;
}  // namespace

TEST(MakeFileName, WithAndWithoutUid) {
  char *with = make_file_name("checkpoint", "txt", "a1");
  char *without = make_file_name("checkpoint", "txt", nullptr);
  EXPECT_STREQ(with, "checkpoint-a1.txt");
  EXPECT_STREQ(without, "checkpoint.txt");
  free(with);
  free(without);
}

TEST(NextDataLine, SkipsBlankAndCommentLines) {
  temp_dir dir;
  EXPECT_EQ(data_lines(dir, "\n   # a remark\n  17\n"), (lines_t{{"17\n", 3}}));
  EXPECT_EQ(data_lines(dir, "\t\r\n#\nk=3\n\t 5"), (lines_t{{"k=3\n", 3}, {"5", 4}}));
  EXPECT_TRUE(data_lines(dir, "").empty());
  // A stray NUL byte in a comment line does not make it swallow the next line.
  EXPECT_EQ(data_lines(dir, std::string("# a\0b\n9\n", 8)), (lines_t{{"9\n", 2}}));
}

TEST(NextDataLine, OverlongLinesComeInPiecesOfAtMost255) {
  temp_dir dir;
  std::string data(300, 'x');
  auto lines = data_lines(dir, data + "\n7\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (std::pair<std::string, int>{std::string(255, 'x'), 1}));
  EXPECT_EQ(lines[1], (std::pair<std::string, int>{std::string(45, 'x') + "\n", 2}));
  EXPECT_EQ(lines[2], (std::pair<std::string, int>{"7\n", 3}));
}

// Whether each data line returned is the first piece of a longer line, and what follows skip_cut_line.
TEST(NextDataLine, TellsACutLineFromAWholeOne) {
  struct {
    const char *name;
    std::string text;
    bool cut;
    std::string after;  // the next data line once the cut one is skipped
  } cases[] = {
      {"300 characters", std::string(300, 'x') + "\n7\n", true, "7\n"},
      {"255 characters and the line end", std::string(255, 'x') + "\n7\n", false, "7\n"},
      {"255 characters and CR LF", std::string(255, 'x') + "\r\n7\n", false, "7\n"},
      {"255 characters at the end of the file", std::string(255, 'x'), false, ""},
      {"256 characters at the end of the file", std::string(256, 'x'), true, ""},
      {"254 characters", std::string(254, 'x') + "\n7\n", false, "7\n"},
  };
  for (const auto &c : cases) {
    temp_dir dir;
    dir.write("data.txt", c.text);
    std::string name = dir.file("data.txt");
    FILE *f = safe_fopen(name.c_str(), "r", error);
    ASSERT_NE(next_data_line(f), nullptr) << c.name;
    EXPECT_EQ(data_line_cut(), c.cut) << c.name;
    skip_cut_line(f);
    const char *next = next_data_line(f);
    EXPECT_EQ(next != nullptr ? std::string(next) : std::string(), c.after) << c.name;
    safe_fclose(f, name.c_str());
  }
}

TEST(NextDataLine, OverlongCommentLinesAreSkippedWhole) {
  temp_dir dir;
  // Pieces of a 600-character comment hold text that would otherwise read as data.
  std::string comment = "# " + std::string(253, 'c') + "k=99" + std::string(300, ' ') + "12345\n";
  EXPECT_EQ(data_lines(dir, comment + "5\n"), (lines_t{{"5\n", 4}}));
  // Exactly 255 characters: the line end comes as a piece of its own.
  EXPECT_EQ(data_lines(dir, "#" + std::string(254, 'c') + "\n6\n"), (lines_t{{"6\n", 3}}));
  // A comment cut off at the end of one file does not swallow the first line of the next.
  EXPECT_TRUE(data_lines(dir, "#" + std::string(400, 'c')).empty());
  EXPECT_EQ(data_lines(dir, "8\n"), (lines_t{{"8\n", 1}}));
}

TEST(LineErrorDeathTest, NamesLineFormatAndFile) {
  temp_dir dir;
  data_lines(dir, "1\n2\n");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        line_error("Malformed line", "dat", "x.dat");
      },
      testing::ExitedWithCode(1), "^ERROR: Line 2: Malformed line in dat format file `x.dat'\\.");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        line_error("Unparsed range", nullptr, "nextrange.txt");
      },
      testing::ExitedWithCode(1), "^ERROR: Line 2: Unparsed range in file `nextrange.txt'\\.");
}

TEST(SafeFopen, ReportsFailuresThroughTheGivenReporter) {
  temp_dir dir;
  std::string missing = dir.file("missing.txt"), unwritable = dir.file("no/such/out.txt");
  log_file_name = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(safe_fopen(missing.c_str(), "r", warning), nullptr);
  EXPECT_EQ(safe_fopen(unwritable.c_str(), "a", warning), nullptr);
  EXPECT_EQ(safe_fopen(missing.c_str(), "r", nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Failed to open input file `" + missing +
                                                        "'.\nWARNING: Failed to open output file `" + unwritable +
                                                        "'.\n");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        safe_fopen(missing.c_str(), "r", error);
      },
      testing::ExitedWithCode(1), "^ERROR: Failed to open input file `.*missing.txt'\\.");
}

namespace {
struct command_line {
  int argc = 1;
  char *program = const_cast<char *>("quorvel");
  char *original[2] = {program, nullptr};
  char **argv = original;
  std::string output;
  void read(const std::string &file) {
    testing::internal::CaptureStdout();
    read_command_line_file(&argc, &argv, file.c_str());
    output = testing::internal::GetCapturedStdout();
  }
  // A program keeps the line's block for its life (the words point into it); a test lets it go. The lines
  // here start with their first word, which is where the block starts.
  ~command_line() {
    if (argv == original) return;
    free(argv[0]);
    free(argv);
  }
};
}  // namespace

TEST(CommandLineFile, FirstLineBecomesTheArgumentVector) {
  temp_dir dir;
  dir.write("cmd.txt", "quorvel -p 1e9 -P\t2e9\r\n-t 3\n");
  command_line cl;
  cl.read(dir.file("cmd.txt"));
  ASSERT_EQ(cl.argc, 5);
  std::vector<std::string> words(cl.argv, cl.argv + cl.argc);
  EXPECT_EQ(words, (std::vector<std::string>{"quorvel", "-p", "1e9", "-P", "2e9"}));
  EXPECT_EQ(cl.argv[5], nullptr);
  EXPECT_EQ(cl.output, "(Read 4 command line arguments from file `" + dir.file("cmd.txt") + "').\n");
}

TEST(CommandLineFile, ManyWordsGrowTheVector) {
  temp_dir dir;
  std::string line = "quorvel";
  for (int i = 0; i < 40; i++) line += " -v";
  dir.write("cmd.txt", line + "\n");
  command_line cl;
  cl.read(dir.file("cmd.txt"));
  ASSERT_EQ(cl.argc, 41);
  EXPECT_STREQ(cl.argv[40], "-v");
  EXPECT_EQ(cl.argv[41], nullptr);
}

TEST(CommandLineFile, MissingOrBlankFileChangesNothing) {
  temp_dir dir;
  dir.write("blank.txt", "  \t \n-p 5\n");
  dir.write("empty.txt", "");
  for (const char *name : {"blank.txt", "empty.txt", "missing.txt"}) {
    command_line cl;
    cl.read(dir.file(name));
    EXPECT_EQ(cl.argc, 1) << name;
    EXPECT_EQ(cl.argv, cl.original) << name;
    EXPECT_EQ(cl.output, "") << name;
  }
}
