// examples/app_info.xml under Debian's real client: with that file in the project directory and the programs
// copied under its names, the client takes the app versions from it (anonymous platform) and runs a task of
// each app to completion with the right factors.
#include <gtest/gtest.h>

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

TEST_P(AnonymousPlatform, ClientRunsTheExampleAppInfo) {
  const app_case &a = GetParam();
  task_setup s = a.task();
  s.app_name = a.name;
  s.version_num = a.version_num;
  s.app_files = a.programs;
  std::ifstream in(QV_EXAMPLES_DIR "/app_info.xml");
  std::stringstream example;
  example << in.rdbuf();
  s.app_info = example.str();
  ASSERT_NE(s.app_info, "");
  boinc_client c(s);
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
