// Removing a finished range from the work file: only the line that held it (with the blank lines before it)
// goes, every other line stays, whatever the length of the file or of its lines.
#include "support/work_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/run_program.h"
#include "support/replace_file.h"

TEST(RemoveFirstRange, KeepsEveryOtherLine) {
  std::string long_line(300, '7');
  std::string many_lines;
  for (int i = 0; i < 3000; i++) many_lines += std::to_string(2000 + i) + " " + std::to_string(2001 + i) + "\n";
  struct {
    const char *name;
    std::string before, after;
  } cases[] = {
      {"only line", "1000 1001\n", ""},
      {"no line end", "1000\t1001", ""},
      {"next line stays", "1000 1001\n2000 2001\n", "2000 2001\n"},
      {"blank lines before", "\n\n   \n  1000,1001\n2000 2001\n", "2000 2001\n"},
      {"separator run and text after", "1000 -, 1001 first\r\n3000-3001\n\n", "3000-3001\n\n"},
      {"long lines after", "1000 1001\n" + long_line + "\n" + long_line + "\n", long_line + "\n" + long_line + "\n"},
      {"thousands of lines after", "1000 1001\n" + many_lines, many_lines},
      {"another first range", "5 6\n1000 1001\n", "5 6\n1000 1001\n"},
      {"no range", "\n\n", "\n\n"},
  };
  for (const auto &c : cases) {
    temp_dir dir;
    dir.write("qv5work.txt", c.before);
    remove_first_range(dir.file("qv5work.txt").c_str(), 1000, 1001);
    EXPECT_EQ(dir.read("qv5work.txt"), c.after) << c.name;
    EXPECT_FALSE(dir.exists(replacement_name("qv5work.txt"))) << c.name;
  }
}

TEST(RemoveFirstRangeDeathTest, AFailedRewriteKeepsTheFile) {
  temp_dir dir;
  dir.write("qv5work.txt", "1000 1001\n2000 2001\n");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        // The temporary name holds the pid, so the dying process takes it itself.
        mkdir(replacement_name(dir.file("qv5work.txt").c_str()).c_str(), 0755);
        remove_first_range(dir.file("qv5work.txt").c_str(), 1000, 1001);
      },
      testing::ExitedWithCode(1), "Failed to open output file `.*qv5work.txt.[0-9]+.tmp'");
  EXPECT_EQ(dir.read("qv5work.txt"), "1000 1001\n2000 2001\n");
}
