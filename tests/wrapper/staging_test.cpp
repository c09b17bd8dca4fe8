// Staging of the task's files: the copy under the staged name, through the soft-link files with which the
// client names a file of the project directory, and an executable that stays executable.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "common/run_program.h"
#include "wrapper/staging.h"

namespace {

// Permission bits without the file type; 0 when stat fails, so a missing file matches none of the
// modes expected below.
mode_t mode_of(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(StageFile, CopiesThePhysicalFile) {
  temp_dir dir;
  dir.write("in", "ABCD 3*2^$a-1 [10]\n2\n");
  stage_file(dir.file("in").c_str(), dir.file("input.txt"));
  EXPECT_EQ(dir.read("input.txt"), "ABCD 3*2^$a-1 [10]\n2\n");
}

TEST(StageFile, FollowsTheClientsSoftLink) {
  temp_dir dir;
  dir.write("project_cmd.txt", "quorvel -i input.txt -p 1000 -P 2000\n");
  dir.write("cmd", "<soft_link>" + dir.file("project_cmd.txt") + "</soft_link>\n");
  stage_file(dir.file("cmd").c_str(), dir.file("quorvel-command-line.txt"));
  EXPECT_EQ(dir.read("quorvel-command-line.txt"), "quorvel -i input.txt -p 1000 -P 2000\n");
}

// The absent target is the whole check: not even an empty input.txt may be left behind.
TEST(StageFile, MissingSourceStagesNothing) {
  temp_dir dir;
  stage_file(dir.file("in").c_str(), dir.file("input.txt"));
  EXPECT_FALSE(dir.exists("input.txt"));
}

TEST(StageExecutable, KeepsTheSourcesModeBits) {
  // Three modes, so that a fixed mode given to each copy would fail two of the rounds.
  for (mode_t mode : {0755, 0750, 0700}) {
    temp_dir dir;
    dir.write("project_app", "#!/bin/sh\nexit 0\n");
    chmod(dir.file("project_app").c_str(), mode);
    // The link file gets no chmod of its own: the mode must come from the file it names.
    dir.write("app.orig", "<soft_link>" + dir.file("project_app") + "</soft_link>\n");
    stage_executable(dir.file("app.orig"), dir.file("app"));
    EXPECT_EQ(dir.read("app"), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(mode_of(dir.file("app")), mode) << std::oct << mode;
  }
}

TEST(StageExecutable, ReplacesAnEarlierCopy) {
  temp_dir dir;
  dir.write("app.orig", "new\n");
  chmod(dir.file("app.orig").c_str(), 0755);
  // 15 bytes against the new 4: overwriting without truncation would leave a tail.
  dir.write("app", "old and longer\n");
  stage_executable(dir.file("app.orig"), dir.file("app"));
  EXPECT_EQ(dir.read("app"), "new\n");
  // A mode passed to open applies only to a file it creates, so an existing copy tests more.
  EXPECT_EQ(mode_of(dir.file("app")), 0755u);
}

}  // namespace
