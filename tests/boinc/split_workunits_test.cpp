// quorvel-tool split's workunits as a BOINC project makes and runs them. Its create_work.sh runs in a test
// project against create_work and dir_hier_path built on BOINC's own server library (create_work_standin.cpp:
// the template code of the project's create_work, without a database), which must take every workunit with
// the files under their logical names; then one workunit of each app, as that code described it, runs under
// Debian's real client, and its result verifies and holds the brute force's factors of its piece.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <iterator>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "boinc/sieve_tasks.h"

namespace fs = std::filesystem;

namespace {

// A BOINC project directory without a server: config.xml, templates/, the download hierarchy, and bin/ with
// the stand-in under the names create_work.sh calls.
class test_project {
 public:
  test_project() {
    for (const char *d : {"templates", "download", "upload", "created", "bin"}) fs::create_directory(dir.file(d));
    dir.write("config.xml",
              "<boinc>\n<config>\n  <master_url>http://127.0.0.1/qvtest/</master_url>\n"
              "  <long_name>qvtest</long_name>\n"
              "  <download_dir>" + dir.file("download") + "</download_dir>\n"
              "  <download_url>http://127.0.0.1/qvtest/download</download_url>\n"
              "  <upload_dir>" + dir.file("upload") + "</upload_dir>\n"
              "  <upload_url>http://127.0.0.1/qvtest_cgi/file_upload_handler</upload_url>\n"
              "  <uldl_dir_fanout>1024</uldl_dir_fanout>\n  <dont_generate_upload_certificates/>\n"
              "</config>\n</boinc>\n");
    for (const char *tool : {"create_work", "dir_hier_path"})
      fs::create_symlink(QV_CREATE_WORK, dir.file("bin/") + tool);
  }
  std::string path() const { return dir.path(); }
  std::string file(const std::string &name) const { return dir.file(name); }
  std::string read(const std::string &name) const { return dir.read(name); }

  // The physical file's path in the download hierarchy.
  std::string download_path(const std::string &name) const {
    program_result r = run_program(dir.file("bin/dir_hier_path"), {name}, dir.path());
    return r.output.substr(0, r.output.find('\n'));
  }

 private:
  temp_dir dir;
};

// Every <tag>...</tag> in text.
std::vector<std::string> xml_all(const std::string &text, const std::string &tag) {
  std::vector<std::string> out;
  std::string open = "<" + tag + ">", close = "</" + tag + ">";
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    size_t end = text.find(close, at);
    if (end == std::string::npos) break;
    out.push_back(text.substr(at + open.size(), end - at - open.size()));
  }
  return out;
}
std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string xml_one(const std::string &text, const std::string &tag) {
  std::vector<std::string> all = xml_all(text, tag);
  return all.size() == 1 ? all[0] : "";
}

struct app_case {
  const char *app;
  const char *terms_name, *command_name, *result_name;
  std::string terms;              // the term file
  std::vector<b2::term> reference;
};

app_case quorvel_case() {
  return {"quorvel", "in", "cmd", "zth_quorvel.out", b2::abcd_file(wrapper_task::terms()), wrapper_task::terms()};
}
app_case merrowin_case() {
  return {"merrowin", "sieve.txt", "merrowin-command-line.txt", "factors.txt", b2::abc_file(merrowin_task::terms()),
          merrowin_task::terms()};
}

constexpr uint64_t p0 = 20000, p1 = 40000000;  // above every k and n of the reference terms
constexpr int count = 4;

std::vector<std::string> workunit_names(const test_project &project) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(project.file("created")))
    if (e.path().extension() == ".wu") names.push_back(e.path().stem());
  std::sort(names.begin(), names.end());
  return names;
}

// The app's term file split into wu/ of a scratch directory, and its create_work.sh run in a test project.
class SplitWorkunits : public ::testing::TestWithParam<app_case (*)()> {
 protected:
  void SetUp() override {
    work.write("terms", a.terms);
    program_result r = run_program(QV_TOOL_BIN, {"split", "-i", "terms", "-p", std::to_string(p0), "-P",
                                                 std::to_string(p1), "-n", std::to_string(count), "-o", "wu"},
                                   work.path());
    ASSERT_EQ(r.exit_status, 0) << r.output;
    r = create_work();
    ASSERT_EQ(r.exit_status, 0) << r.output;
  }
  program_result create_work() {
    return run_program("/bin/sh", {work.file("wu/create_work.sh"), project.path()}, work.path());
  }
  app_case a = GetParam()();
  temp_dir work;
  test_project project;
};

TEST_P(SplitWorkunits, CreateWorkTakesEveryWorkunitWithItsFilesUnderTheirLogicalNames) {
  std::string in_template = std::string("templates/") + a.app + "_in";
  EXPECT_EQ(project.read(in_template), work.read("wu/" + in_template));

  std::vector<std::string> names = workunit_names(project);
  ASSERT_EQ(names.size(), static_cast<size_t>(count));
  std::set<std::string> term_files;
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    std::string wu = project.read("created/" + name + ".wu");
    EXPECT_EQ(xml_one(wu, "app"), a.app);
    EXPECT_EQ(xml_one(wu, "min_quorum"), "2");
    EXPECT_EQ(xml_one(wu, "target_nresults"), "2");
    std::vector<std::string> refs = xml_all(wu, "file_ref");
    ASSERT_EQ(refs.size(), 2u) << wu;
    EXPECT_EQ(xml_one(refs[0], "open_name"), a.terms_name);
    EXPECT_EQ(xml_one(refs[1], "open_name"), a.command_name);
    // Each physical file holds the workunit's file of that logical name; the term file is one for all.
    for (size_t i = 0; i < 2; i++) {
      std::string physical = xml_one(refs[i], "file_name");
      std::string logical = i == 0 ? a.terms_name : a.command_name;
      EXPECT_EQ(file_text(project.download_path(physical)), work.read("wu/" + name + "/" + logical)) << physical;
    }
    term_files.insert(xml_one(refs[0], "file_name"));
    std::string result = project.read("created/" + name + ".result");
    EXPECT_EQ(xml_one(result, "open_name"), a.result_name) << result;
    EXPECT_NE(result.find("<upload_when_present/>"), std::string::npos);
  }
  EXPECT_EQ(term_files.size(), 1u);

  // A project template of the same name but other contents is not overwritten.
  std::ofstream(project.file(std::string("templates/") + a.app + "_out"), std::ios::app) << "<!-- the project's -->\n";
  program_result r = create_work();
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.output.find("differs"), std::string::npos) << r.output;
}

TEST_P(SplitWorkunits, OneWorkunitRunsUnderTheClientAndItsResultHoldsItsPiecesFactors) {
  // The first piece, which sieves fastest.
  std::string name;
  uint64_t a0 = 0, a1 = 0;
  for (const std::string &n : workunit_names(project)) {
    std::string command = work.read("wu/" + n + "/" + a.command_name);
    a0 = std::stoull(command.substr(command.find(" -p ") + 4));
    a1 = std::stoull(command.substr(command.find(" -P ") + 4));
    if (a0 == p0) {
      name = n;
      break;
    }
  }
  ASSERT_EQ(a0, p0);
  auto expected = std::async(std::launch::async, [&] { return b2::first_factors(a.reference, a0, a1); });

  // The task as the project's workunit and result describe it.
  std::string wu = project.read("created/" + name + ".wu");
  task_setup s;
  if (std::string(a.app) == "quorvel") {
    s.app_files = {{"quorvel-wrapper_1.05", "", QV_WRAPPER_BIN, "", true},
                   {"halvekor_quorvel_1.05", wrapper_task::shipped_name, QV_QUORVEL_BIN, "", false}};
  } else {
    s.app_files = {{merrowin_task::program_name, "", QV_MERROWIN_BIN, "", true}};
  }
  for (const std::string &ref : xml_all(wu, "file_ref")) {
    std::string physical = xml_one(ref, "file_name");
    s.inputs.push_back({physical, xml_one(ref, "open_name"), project.download_path(physical), ""});
  }
  s.output_open_name = xml_one(project.read("created/" + name + ".result"), "open_name");
  boinc_client c(s);
  c.start();
  ASSERT_TRUE(c.wait_finished()) << c.diagnostics();
  ASSERT_TRUE(c.wait_result()) << c.diagnostics();
  EXPECT_EQ(c.result().exit_status, 0) << c.diagnostics();

  temp_dir check;
  check.write("result", c.output());
  program_result v = run_program(QV_TOOL_BIN, {"verify", "result"}, check.path());
  EXPECT_EQ(v.exit_status, 0) << v.output;
  std::set<std::string> want = expected.get();
  std::vector<std::string> got;
  for (const std::string &l : lines_of(c.output()))
    if (!l.empty() && l != "no factors") got.push_back(l);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end())) << b2::difference(got, want);
  EXPECT_GT(want.size(), 50u);
}

INSTANTIATE_TEST_SUITE_P(Apps, SplitWorkunits, ::testing::Values(quorvel_case, merrowin_case),
                         [](const auto &info) { return std::string(info.param().app); });

}  // namespace
