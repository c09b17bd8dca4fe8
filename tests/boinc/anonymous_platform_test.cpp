// examples/app_info.xml under Debian's real client: with that file in the project directory and the programs
// copied under its names, the client takes the app versions from it (anonymous platform) and runs a task of
// each app to completion with the right factors.
// scripts/release runs it on a release archive: with QV_APP_DIR set (the archive's lib/quorvel), the project
// directory gets every file of that directory instead of the build's programs, and with QV_APP_PLATFORM
// (arm-unknown-linux-gnueabihf for the armhf archive) the example's platform and the task's are that one, as
// on a client of that platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "boinc/sieve_tasks.h"

namespace {

struct app_case {
  const char *name;  // the app's name in the example
  int version_num;
  task_setup (*task)();                 // the task as the other client tests run it
  std::vector<task_file> programs;      // the build's programs under the example's names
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

class AnonymousPlatform : public ::testing::TestWithParam<app_case> {};

// Every <platform> element of text (each the client's own) made platform.
std::string with_platform(std::string text, const std::string &platform) {
  const std::string from = std::string("<platform>") + boinc_client::platform + "</platform>";
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
    text.replace(at, from.size(), "<platform>" + platform + "</platform>");
  return text;
}

// The files of QV_APP_DIR under their own names; the case's programs when it is not set.
std::vector<task_file> app_files(const app_case &a) {
  const char *dir = getenv("QV_APP_DIR");
  if (dir == nullptr) return a.programs;
  std::vector<task_file> files;
  for (const auto &e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back({e.path().filename().string(), "", e.path().string(), "", false});
  return files;
}

TEST_P(AnonymousPlatform, ClientRunsTheExampleAppInfo) {
  const app_case &a = GetParam();
  task_setup s = a.task();
  s.app_name = a.name;
  s.version_num = a.version_num;
  s.app_files = app_files(a);
  const char *platform = getenv("QV_APP_PLATFORM");
  std::ifstream in(QV_EXAMPLES_DIR "/app_info.xml");
  std::stringstream example;
  example << in.rdbuf();
  s.app_info = with_platform(example.str(), platform != nullptr ? platform : boinc_client::platform);
  ASSERT_NE(s.app_info, "");
  boinc_client c(s);
  if (platform != nullptr) {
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
