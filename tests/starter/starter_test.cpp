// The release starter in a layout like the archive's lib/quorvel: the starter as NAME, the program as
// NAME.bin, this system's dynamic loader as ld.so and its C library beside them, reached through bin/NAME, a
// symbolic link. The program must see the arguments, argv[0] and the environment as given, load the C library
// of the starter's directory, and its exit status must come back; a missing loader or program must end the
// start with status 127 and a message naming the missing file.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/run_program.h"

namespace fs = std::filesystem;

namespace {

// The file of this process's dynamic loader or C library (the system's, which the test program uses too),
// by the start of its file name.
std::string system_file(const char *prefix) {
  std::pair<const char *, std::string> f{prefix, ""};
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        auto *f = static_cast<std::pair<const char *, std::string> *>(data);
        std::string name = info->dlpi_name;
        if (fs::path(name).filename().string().rfind(f->first, 0) == 0) f->second = name;
        return 0;
      },
      &f);
  return f.second;
}

struct layout {
  temp_dir root;
  std::string lib = root.file("lib/quorvel");
  std::string link = root.file("bin/show");  // -> ../lib/quorvel/show
  layout() {
    fs::create_directories(lib);
    fs::create_directories(root.file("bin"));
    fs::copy_file(QV_STARTER_BIN, lib + "/show");
    fs::copy_file(QV_TOOLS_DIR "/tool_show_start", lib + "/show.bin");
    fs::copy_file(system_file("ld-linux"), lib + "/ld.so");
    fs::copy_file(system_file("libc.so"), lib + "/libc.so.6");
    fs::create_symlink("../lib/quorvel/show", link);
  }
};

TEST(Starter, ProgramSeesItsArgumentsEnvironmentAndTheLibrariesBesideIt) {
  ASSERT_NE(system_file("ld-linux"), "");
  layout l;
  // Arguments that the loader would take for its own, had the starter not put the program before them.
  program_result r = run_program(l.link, {"a b", "--library-path", "/nowhere", "", "-h"}, l.root.path(),
                                 {"QV_SHOW=shown", "QV_EXIT=42"});
  EXPECT_EQ(r.exit_status, 42) << r.output;
  EXPECT_EQ(r.output, "arg: " + l.link + "\narg: a b\narg: --library-path\narg: /nowhere\narg: \narg: -h\n"
                      "QV_SHOW: shown\nlibc: " + l.lib + "/libc.so.6\n");
}

TEST(Starter, MissingFilesEndTheStartWithStatus127) {
  struct missing_case {
    const char *file;
    const char *message;  // in the output, after the file's path
  };
  const missing_case cases[] = {{"ld.so", ": no such file"}, {"show.bin", ": cannot open shared object file"}};
  for (const missing_case &c : cases) {
    SCOPED_TRACE(c.file);
    layout l;
    fs::remove(l.lib + "/" + c.file);
    program_result r = run_program(l.link, {}, l.root.path());
    EXPECT_EQ(r.exit_status, 127) << r.output;
    EXPECT_NE(r.output.find(l.lib + "/" + c.file + c.message), std::string::npos) << r.output;
  }
}

}  // namespace
