// Whole-file replacement: the new text takes the old file's place with its permission bits, and a name that
// is a symbolic link (or a chain of them, relative or absolute, or one whose file does not exist yet)
// replaces the file the link ends at, leaving every link a link and no temporary file behind.
#include "support/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/file_status.h"
#include "common/run_program.h"

namespace {

void replace(const std::string &name, const std::string &text) {
  FILE *f = begin_replacement(name.c_str());
  ASSERT_NE(f, nullptr);
  fputs(text.c_str(), f);
  end_replacement(f, name.c_str());
}

TEST(ReplaceFile, APlainFileKeepsItsMode) {
  temp_dir dir;
  dir.write("work.txt", "1,2\n3,4\n");
  ASSERT_EQ(chmod(dir.file("work.txt").c_str(), 0640), 0);
  replace(dir.file("work.txt"), "3,4\n");
  EXPECT_EQ(dir.read("work.txt"), "3,4\n");
  EXPECT_EQ(mode_of(dir.file("work.txt")), 0640u);
  EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
}

TEST(ReplaceFile, ALinkReplacesTheFileItEndsAt) {
  struct {
    const char *name;
    std::vector<std::pair<std::string, std::string>> links;  // link -> target, made in this order
    std::string target;                                      // the file replaced
    bool exists;                                             // the target exists before
  } cases[] = {
      {"relative, same directory", {{"work.txt", "shared.txt"}}, "shared.txt", true},
      {"relative, another directory", {{"work.txt", "pool/work.txt"}}, "pool/work.txt", true},
      {"a chain, the second relative to its own directory",
       {{"work.txt", "slot/link.txt"}, {"slot/link.txt", "../pool/work.txt"}},
       "pool/work.txt",
       true},
      {"absolute", {{"work.txt", "@/pool/work.txt"}}, "pool/work.txt", true},
      {"to a file that does not exist yet", {{"work.txt", "pool/new.txt"}}, "pool/new.txt", false},
  };
  for (const auto &c : cases) {
    temp_dir dir;
    std::filesystem::create_directory(dir.file("pool"));
    std::filesystem::create_directory(dir.file("slot"));
    if (c.exists) {
      dir.write(c.target, "1,2\n3,4\n");
      ASSERT_EQ(chmod(dir.file(c.target).c_str(), 0604), 0);
    }
    for (const auto &[link, to] : c.links) {
      std::string target = to[0] == '@' ? dir.path() + to.substr(1) : to;
      ASSERT_EQ(symlink(target.c_str(), dir.file(link).c_str()), 0) << c.name;
    }
    // Through the name a program is given, relative to its working directory or not.
    replace(dir.file("work.txt"), "3,4\n");
    EXPECT_EQ(dir.read(c.target), "3,4\n") << c.name;
    if (c.exists) {
      EXPECT_EQ(mode_of(dir.file(c.target)), 0604u) << c.name;
    }
    for (const auto &[link, to] : c.links) EXPECT_TRUE(is_link(dir.file(link))) << c.name << ": " << link;
    EXPECT_EQ(dir.read("work.txt"), "3,4\n") << c.name;
    for (const char *sub : {"", "pool", "slot"})
      EXPECT_EQ(temporary_files(dir.file(sub)), std::vector<std::string>{}) << c.name << " " << sub;
  }
}

}  // namespace
