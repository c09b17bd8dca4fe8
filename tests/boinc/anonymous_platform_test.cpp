// The examples' app_info.xml files under Debian's real client: with the file in the project directory and the
// programs copied under its names, the client takes the app versions from it (anonymous platform) and runs a
// task of each app to completion with the right factors.
// examples/app_info_local.xml runs with the build's programs. examples/app_info.xml, the release archives'
// app versions of both platforms, runs when QV_APP_DIRS names the archives' lib/quorvel directories
// ("PLATFORM=DIR PLATFORM=DIR", as scripts/release does): every file of every app version, both platforms'
// at once, goes into the project directory under its physical name (APP_VERSION_PLATFORM_FILE), copied
// from the archive's FILE, and the task runs the app version of QV_APP_PLATFORM (arm-unknown-linux-gnueabihf
// for the armhf archive: the task's platform then is that one, as on a client of that platform).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "boinc/sieve_tasks.h"

namespace {

struct app_case {
  const char *name;  // the app's name in the examples
  int version_num;
  task_setup (*task)();                 // the task as the other client tests run it
  std::vector<task_file> programs;      // the build's programs under app_info_local.xml's names
  std::set<std::string> (*expected)();  // by brute force
  std::vector<std::string> (*lines)(const std::string &result, std::string *problems);
  friend void PrintTo(const app_case &c, std::ostream *os) { *os << c.name; }
};

const app_case apps[] = {
    {"merrowin", 138, [] { return merrowin_task::setup(merrowin_task::p_short / 4, 60); },
     {{"merrowin", "", QV_MERROWIN_BIN, "", true}},
     [] { return b2::first_factors(merrowin_task::terms(), merrowin_task::p_start, merrowin_task::p_short / 4); },
     [](const std::string &result, std::string *) { return merrowin_task::result_lines(result); }},
    {"quorvel", 105, [] { return wrapper_task::setup(wrapper_task::p_short / 4); },
     {{"quorvel-wrapper", "", QV_WRAPPER_BIN, "", true}, {"quorvel", "", QV_QUORVEL_BIN, "", false}},
     [] { return b2::first_factors(wrapper_task::terms(), wrapper_task::p_start, wrapper_task::p_short / 4); },
     wrapper_task::result_lines},
};

std::string read_example(const std::string &name) {
  std::ifstream in(QV_EXAMPLES_DIR "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The texts of every <tag>...</tag> in text, in order.
std::vector<std::string> elements(const std::string &text, const std::string &tag) {
  std::vector<std::string> found;
  const std::string open = "<" + tag + ">", close = "</" + tag + ">";
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    size_t end = text.find(close, at);
    if (end == std::string::npos) break;
    found.push_back(text.substr(at + open.size(), end - at - open.size()));
    at = end + close.size();
  }
  return found;
}

std::string element(const std::string &text, const std::string &tag) {
  std::vector<std::string> e = elements(text, tag);
  return e.empty() ? "" : e[0];
}

// An <app_version> of an app_info.xml: its app, platform and file references.
struct file_ref {
  std::string file_name, open_name;
  bool main_program, copy_file;
};
struct app_version {
  std::string app_name, platform;
  std::vector<file_ref> files;
};

std::vector<app_version> app_versions(const std::string &app_info) {
  std::vector<app_version> versions;
  for (const std::string &v : elements(app_info, "app_version")) {
    app_version a{element(v, "app_name"), element(v, "platform"), {}};
    for (const std::string &f : elements(v, "file_ref"))
      a.files.push_back({element(f, "file_name"), element(f, "open_name"), f.find("<main_program/>") != f.npos,
                         f.find("<copy_file/>") != f.npos});
    versions.push_back(a);
  }
  return versions;
}

// "PLATFORM=DIR ..." as a map.
std::map<std::string, std::string> archive_dirs(const char *text) {
  std::map<std::string, std::string> dirs;
  std::istringstream words(text);
  for (std::string w; words >> w;) dirs[w.substr(0, w.find('='))] = w.substr(w.find('=') + 1);
  return dirs;
}

// The release example's files for the project directory: those of every app version, each copied from the
// archive of its platform, the file that its physical name APP_VERSION_PLATFORM_FILE ends in.
std::vector<task_file> archive_files(const std::string &app_info, const std::map<std::string, std::string> &dirs) {
  std::vector<task_file> files;
  for (const app_version &v : app_versions(app_info)) {
    auto dir = dirs.find(v.platform);
    EXPECT_NE(dir, dirs.end()) << "no archive for the platform " << v.platform;
    if (dir == dirs.end()) continue;
    for (const file_ref &f : v.files) {
      size_t at = f.file_name.find("_" + v.platform + "_");
      EXPECT_NE(at, std::string::npos) << f.file_name << " does not name its platform and file";
      if (at == std::string::npos) continue;
      std::string file = f.file_name.substr(at + v.platform.size() + 2);
      files.push_back({f.file_name, "", dir->second + "/" + file, "", false});
    }
  }
  return files;
}

// Every <platform> element of text (each the client's own) made platform.
std::string with_platform(std::string text, const std::string &platform) {
  const std::string from = std::string("<platform>") + boinc_client::platform + "</platform>";
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
    text.replace(at, from.size(), "<platform>" + platform + "</platform>");
  return text;
}

// The release example: every file has a physical name of its own (the fault that a project cannot ship two
// platforms or two versions side by side), declared once and in one app version only, and an open name; each app
// lists the same files, open names and flags on every platform, so that the one platform whose run can catch
// a missing library (ARM, with no ARM library on the machine) vouches for the other.
TEST(AnonymousPlatformExample, EveryFileHasAPhysicalNameOfItsOwnAndEachAppTheSameFilesOnEveryPlatform) {
  const std::string app_info = read_example("app_info.xml");
  std::map<std::string, int> declared;
  for (const std::string &f : elements(app_info, "file_info")) declared[element(f, "name")]++;
  for (const auto &[name, count] : declared) EXPECT_EQ(count, 1) << name;
  std::map<std::string, int> referenced;
  // App, platform: what the slot shows, "OPEN-NAME FLAGS" for each file.
  std::map<std::string, std::map<std::string, std::vector<std::string>>> by_app;
  for (const app_version &v : app_versions(app_info)) {
    std::vector<std::string> shown;
    for (const file_ref &f : v.files) {
      EXPECT_EQ(declared.count(f.file_name), 1u) << f.file_name << " has no <file_info>";
      EXPECT_NE(f.open_name, "") << f.file_name;
      referenced[f.file_name]++;
      shown.push_back(f.open_name + (f.main_program ? " <main_program/>" : "") + (f.copy_file ? " <copy_file/>" : ""));
    }
    std::sort(shown.begin(), shown.end());
    by_app[v.app_name][v.platform] = shown;
  }
  for (const auto &[name, count] : referenced) EXPECT_EQ(count, 1) << name << " is in more than one app version";
  EXPECT_EQ(by_app.size(), std::size(apps));
  for (const auto &[app, platforms] : by_app) {
    EXPECT_EQ(platforms.size(), 2u) << app;
    for (const auto &[platform, files] : platforms)
      EXPECT_EQ(files, platforms.begin()->second) << app << " on " << platform << " and "
                                                   << platforms.begin()->first;
  }
}

class AnonymousPlatform : public ::testing::TestWithParam<app_case> {};

TEST_P(AnonymousPlatform, ClientRunsTheExampleAppInfo) {
  const app_case &a = GetParam();
  task_setup s = a.task();
  s.app_name = a.name;
  s.version_num = a.version_num;
  const char *dirs = getenv("QV_APP_DIRS");
  const char *platform_env = getenv("QV_APP_PLATFORM");
  std::string platform = boinc_client::platform;
  if (dirs != nullptr) {
    s.app_info = read_example("app_info.xml");
    s.app_files = archive_files(s.app_info, archive_dirs(dirs));
    if (platform_env != nullptr) platform = platform_env;
  } else {
    s.app_info = read_example("app_info_local.xml");
    s.app_files = a.programs;
  }
  ASSERT_NE(s.app_info, "");
  boinc_client c(s);
  if (platform != boinc_client::platform) {
    const std::string state = c.data_dir() + "/client_state.xml";
    std::string text = with_platform(c.read_file(state), platform);
    std::ofstream(state, std::ios::binary) << text;
  }
  c.start();
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  EXPECT_NE(c.client_log().find("Found app_info.xml; using anonymous platform"), std::string::npos)
      << c.diagnostics();
  result_record r = c.result();
  EXPECT_EQ(r.state, 4) << c.diagnostics();
  EXPECT_EQ(r.exit_status, 0);
  std::string problems;
  std::vector<std::string> got = a.lines(c.output(), &problems);
  std::set<std::string> want = a.expected();
  EXPECT_EQ(problems, "");
  EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end())) << b2::difference(got, want);
}

INSTANTIATE_TEST_SUITE_P(ExampleApps, AnonymousPlatform, ::testing::ValuesIn(apps),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
