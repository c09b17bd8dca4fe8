// The release starter built for merrowin, with a program that shows what it sees (tool_show_start) as its
// merrowin.bin, this system's dynamic loader as ld.so and its C library as libc.so.6. Standalone the
// companions are those beside the starter, reached through a symbolic link as from the archive's bin/; in a
// BOINC slot (the starter under a physical name in DATA/projects/P, run from DATA/slots/N as the client runs
// it) they are the slot's copies; a working directory that is not such a slot supplies nothing, even when it
// holds a full set of companions. The program must see the arguments, argv[0] and the environment as given,
// and its exit status must come back; a missing or unusable companion must end the start with status 127 and
// a message naming it.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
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

// The starter as path, and the companions in dir.
void put_starter(const std::string &path) {
  fs::create_directories(fs::path(path).parent_path());
  fs::copy_file(QV_STARTER_BIN, path);
}
void put_companions(const std::string &dir) {
  fs::create_directories(dir);
  fs::copy_file(QV_TOOLS_DIR "/tool_show_start", dir + "/merrowin.bin");
  fs::copy_file(system_file("ld-linux"), dir + "/ld.so");
  fs::copy_file(system_file("libc.so"), dir + "/libc.so.6");
}

// A temporary directory by its path without links, which is how the starter sees its own file.
struct root_dir {
  temp_dir t;
  std::string path = fs::canonical(t.path()).string();
  std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// The archive's layout: lib/quorvel with the starter as merrowin, bin/merrowin a link to it.
struct archive {
  root_dir root;
  std::string lib = root / "lib/quorvel";
  std::string link = root / "bin/merrowin";
  archive() {
    put_starter(lib + "/merrowin");
    put_companions(lib);
    fs::create_directories(root / "bin");
    fs::create_symlink("../lib/quorvel/merrowin", link);
  }
};

// A client's data directory: the starter under a physical name of its app version in the project directory,
// run from the slot as the client runs it; the companions are copies in the slot.
struct boinc_slot {
  root_dir root;
  std::string slot = root / "data/slots/0";
  std::string main_program = "../../projects/host_project/merrowin_1.38_x86_64-pc-linux-gnu_merrowin";
  boinc_slot() {
    put_starter(slot + "/" + main_program);
    put_companions(slot);
  }
};

TEST(Starter, StandaloneTheProgramSeesItsArgumentsEnvironmentAndTheLibrariesBesideTheStarter) {
  ASSERT_NE(system_file("ld-linux"), "");
  archive a;
  // Arguments that the loader would take for its own, had the starter not put the program before them.
  program_result r = run_program(a.link, {"a b", "--library-path", "/nowhere", "", "-h"}, a.root.path,
                                 {"QV_SHOW=shown", "QV_EXIT=42"});
  EXPECT_EQ(r.exit_status, 42) << r.output;
  EXPECT_EQ(r.output, "arg: " + a.link + "\narg: a b\narg: --library-path\narg: /nowhere\narg: \narg: -h\n"
                      "QV_SHOW: shown\nlibc: " + a.lib + "/libc.so.6\n");
}

TEST(Starter, InABoincSlotTheSlotsCopiesServe) {
  boinc_slot b;
  program_result r = run_program(b.main_program, {"-p", "1e9"}, b.slot, {"QV_EXIT=3"});
  EXPECT_EQ(r.exit_status, 3) << r.output;
  EXPECT_EQ(r.output, "arg: " + b.main_program + "\narg: -p\narg: 1e9\nQV_SHOW: (unset)\nlibc: " + b.slot +
                          "/libc.so.6\n");
}

TEST(Starter, AWorkingDirectoryThatIsNoSlotOfTheStartersDataDirectorySuppliesNothing) {
  struct working_directory_case {
    const char *label;
    const char *starter;  // the starter's file, with the companions beside it
    const char *link;     // "" or a symbolic link made first: link=target
    const char *directory;
    const char *run;  // the path run, relative to the directory
  };
  const working_directory_case cases[] = {
      {"a user's directory", "archive/lib/quorvel/merrowin", "", "work", "../archive/lib/quorvel/merrowin"},
      {"slots beside a directory that is not projects", "data/projectz/p/merrowin", "", "data/slots/0",
       "../../projectz/p/merrowin"},
      {"a look-alike of the data directory through a link", "data/projects/p/merrowin",
       "evil/projects=../data/projects", "evil/slots/0", "../../projects/p/merrowin"},
      {"another data directory's slot", "data/projects/p/merrowin", "", "other/slots/0",
       "../../../data/projects/p/merrowin"},
      {"a slot that is not a number", "data/projects/p/merrowin", "", "data/slots/0x", "../../projects/p/merrowin"},
  };
  for (const working_directory_case &c : cases) {
    SCOPED_TRACE(c.label);
    root_dir root;
    std::string starter = root / c.starter;
    put_starter(starter);
    put_companions(fs::path(starter).parent_path());
    std::string link = c.link;
    if (!link.empty()) {
      fs::create_directories(fs::path(root / link.substr(0, link.find('='))).parent_path());
      fs::create_symlink(link.substr(link.find('=') + 1), root / link.substr(0, link.find('=')));
    }
    std::string directory = root / c.directory;
    if (!fs::exists(directory)) put_companions(directory);  // a full set that would run, were it taken
    program_result r = run_program(c.run, {}, directory);
    EXPECT_EQ(r.exit_status, 0) << r.output;
    EXPECT_EQ(r.output, "arg: " + std::string(c.run) + "\nQV_SHOW: (unset)\nlibc: " +
                            fs::path(starter).parent_path().string() + "/libc.so.6\n");
  }
}

TEST(Starter, AMissingOrUnusableCompanionEndsTheStartWithStatus127) {
  struct failure_case {
    const char *label;
    bool slot;          // in a BOINC slot, else standalone
    const char *file;   // the companion removed, or replaced by a client's soft-link file
    bool soft_link;
    const char *message;  // in the output, after the companion's path
  };
  const failure_case cases[] = {
      {"standalone without its loader", false, "ld.so", false, ": no such file"},
      {"standalone without its program", false, "merrowin.bin", false, ": cannot open shared object file"},
      {"a slot without a copy of the loader", true, "ld.so", false, ": no such file"},
      {"a slot with a soft-link file for the loader", true, "ld.so", true, ": not an executable of this architecture"},
      {"a slot without a copy of the program", true, "merrowin.bin", false, ": cannot open shared object file"},
  };
  const std::string slot_hint = "merrowin: in a BOINC slot ld.so, merrowin.bin and the libraries are the copies";
  for (const failure_case &c : cases) {
    SCOPED_TRACE(c.label);
    std::optional<archive> a;
    std::optional<boinc_slot> b;
    if (c.slot)
      b.emplace();
    else
      a.emplace();
    std::string dir = c.slot ? b->slot : a->lib;
    fs::remove(dir + "/" + c.file);
    if (c.soft_link) {
      std::ofstream(dir + "/" + c.file) << "<soft_link>../../projects/host_project/" << c.file
                                        << "_1.38_x86_64-pc-linux-gnu</soft_link>\n";
      fs::permissions(dir + "/" + c.file, fs::perms::owner_all);
    }
    program_result r = c.slot ? run_program(b->main_program, {}, b->slot) : run_program(a->link, {}, a->root.path);
    EXPECT_EQ(r.exit_status, 127) << r.output;
    EXPECT_NE(r.output.find(dir + "/" + c.file + c.message), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(slot_hint) != std::string::npos, c.slot && std::string(c.file) == "ld.so") << r.output;
  }
}

TEST(Starter, ADirectoryThatTheLoaderWouldSplitIsRefused) {
  // "a:b" as a library path would also search b, relative to the working directory.
  root_dir root;
  std::string dir = root / "a:b";
  put_starter(dir + "/merrowin");
  put_companions(dir);
  program_result r = run_program(dir + "/merrowin", {}, root.path);
  EXPECT_EQ(r.exit_status, 127) << r.output;
  EXPECT_NE(r.output.find("merrowin: its directory's path holds ':' or ';': " + dir + "\n"), std::string::npos)
      << r.output;
}

}  // namespace
