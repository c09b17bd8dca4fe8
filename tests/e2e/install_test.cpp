// `cmake --install` of this build into a scratch tree (DESTDIR and a prefix of its own), and what a user
// meets there: the four programs in bin/ and nothing else, manual pages that man finds and renders without
// a warning, the installed quorvel and merrowin sieving their installed examples (every factor checked by
// direct modular exponentiation, and by the installed quorvel-tool), and the installed wrapper running the installed quorvel as a task.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "common/modular_reference.h"
#include "common/run_program.h"
#include "common/small_sieve.h"

namespace fs = std::filesystem;

namespace {
const char prefix[] = "/opt/quorvel";
const std::set<std::string> programs = {"merrowin", "quorvel", "quorvel-tool", "quorvel-wrapper"};

// A host command (cmake, man: never under the emulator) through the shell; its exit status.
int host(const std::string &command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::set<std::string> names_in(const fs::path &dir) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string log = dir.file("install.log");
    ASSERT_EQ(host("DESTDIR='" + dir.file("dest") + "' '" QV_CMAKE_COMMAND "' --install '" QV_BUILD_DIR
                   "' --prefix " + prefix + " >'" + log + "' 2>&1"),
              0)
        << dir.read("install.log");
    root = dir.file("dest") + prefix;
  }
  temp_dir dir;
  std::string root;  // the prefix inside DESTDIR
};
}  // namespace

TEST_F(Install, PutsTheProgramsPagesAndExamplesUnderThePrefixAndNothingElse) {
  EXPECT_EQ(names_in(dir.file("dest")), std::set<std::string>{"opt"});
  EXPECT_EQ(names_in(root), (std::set<std::string>{"bin", "share"}));
  EXPECT_EQ(names_in(root + "/bin"), programs);
  for (const std::string &p : programs) EXPECT_EQ(access((root + "/bin/" + p).c_str(), X_OK), 0) << p;
  EXPECT_EQ(names_in(root + "/share"), (std::set<std::string>{"doc", "man"}));
  EXPECT_EQ(names_in(root + "/share/man/man1"),
            (std::set<std::string>{"merrowin.1", "quorvel.1", "quorvel-tool.1", "quorvel-wrapper.1"}));
  EXPECT_TRUE(fs::is_regular_file(root + "/share/doc/quorvel/README.md"));
  // The manual pages' worked examples name their files as installed here.
  for (const char *example : {"README", "riesel12.abcd", "cullen_woodall2.abc", "app_info.xml", "app_info_local.xml",
                              "standard_form.abcd", "dual_form.abcd", "sierpinski.dat", "cullen_woodall3.abc",
                              "cullen2.abc", "cullen_woodall5.abc"})
    EXPECT_TRUE(fs::is_regular_file(root + "/share/doc/quorvel/examples/" + example)) << example;
}

TEST_F(Install, ManFindsEveryPageByNameAndRendersItWithoutAWarning) {
  for (const std::string &p : programs) {
    SCOPED_TRACE(p);
    std::string page = root + "/share/man/man1/" + p + ".1";
    EXPECT_EQ(host("MANPATH='" + root + "/share/man' man -w " + p + " >'" + dir.file("where") + "'"), 0);
    EXPECT_EQ(dir.read("where"), page + "\n");
    ASSERT_EQ(host("MANWIDTH=80 man --warnings -l '" + page + "' >'" + dir.file("out") + "' 2>'" + dir.file("err") +
                   "'"),
              0);
    EXPECT_EQ(dir.read("err"), "");
    std::string out = dir.read("out");
    std::string title = p;
    for (char &ch : title) ch = static_cast<char>(toupper(ch));
    EXPECT_EQ(out.rfind(title + "(1)", 0), 0u) << out.substr(0, 200);
    for (const char *section : {"\nNAME\n", "\nSYNOPSIS\n", "\nDESCRIPTION\n", "\nOPTIONS\n", "\nFILES\n",
                                "\nEXIT STATUS\n", "\nEXAMPLES\n"})
      EXPECT_NE(out.find(section), std::string::npos) << section;
    EXPECT_NE(out.find("\n       " + p + " - "), std::string::npos) << "NAME line";
  }
}

namespace {
// A sieve's run on its installed example: the factor lines, parsed; p divides the term by direct computation.
struct example_run {
  const char *program;
  const char *example;
  size_t header_lines;  // lines of the example that are not one term each
  bool (*parse)(const std::string &line, uint64_t *p, bool *divides);
};

// quorvel's example: "p | k*2^n-1".
bool riesel_factor(const std::string &line, uint64_t *p, bool *divides) {
  uint32_t k = 0, n = 0;
  if (sscanf(line.c_str(), "%" SCNu64 " | %" SCNu32 "*2^%" SCNu32 "-1", p, &k, &n) != 3) return false;
  *divides = ref_mulmod(k % *p, ref_powmod(2, n, *p), *p) == 1;
  return true;
}

// merrowin's example: "p | n*2^n+1" or "p | n*2^n-1".
bool cullen_woodall_factor(const std::string &line, uint64_t *p, bool *divides) {
  uint32_t n = 0, e = 0;
  int c = 0;
  if (sscanf(line.c_str(), "%" SCNu64 " | %" SCNu32 "*2^%" SCNu32 "%d", p, &n, &e, &c) != 4) return false;
  uint64_t r = ref_mulmod(n % *p, ref_powmod(2, n, *p), *p);
  *divides = n == e && (c == 1 ? r == *p - 1 : c == -1 && r == 1);
  return true;
}

const example_run example_runs[] = {
    {"quorvel", "riesel12.abcd", 0, riesel_factor},
    {"merrowin", "cullen_woodall2.abc", 1, cullen_woodall_factor},
};
}  // namespace

TEST_F(Install, InstalledSievesSieveTheirInstalledExamples) {
  const uint64_t p_max = slow_build() ? 2000000 : 3000000;
  const std::string p_max_text = std::to_string(p_max);
  for (const example_run &run : example_runs) {
    SCOPED_TRACE(run.program);
    temp_dir work;
    fs::copy_file(root + "/share/doc/quorvel/examples/" + run.example, work.file(run.example));
    program_result r =
        run_program(root + "/bin/" + run.program, {"-i", run.example, "-P", p_max_text, "-q"}, work.path());
    ASSERT_EQ(r.exit_status, 0) << r.output;
    EXPECT_NE(r.output.find("stopped: at p=" + p_max_text + " because range is complete."), std::string::npos)
        << r.output;
    EXPECT_FALSE(work.exists("checkpoint.txt"));
    // Both examples say "Sieved to 1000000": every factor is a prime of (10^6, p_max] dividing its term.
    size_t count = 0;
    std::set<std::string> terms;
    for (const std::string &line : lines_of(work.read("factors.txt"))) {
      uint64_t p = 0;
      bool divides = false;
      ASSERT_TRUE(run.parse(line, &p, &divides)) << line;
      EXPECT_TRUE(p > 1000000 && p <= p_max && is_prime_u64(p)) << line;
      EXPECT_TRUE(divides) << line;
      EXPECT_TRUE(terms.insert(line.substr(line.find('|'))).second) << "term reported twice: " << line;
      count++;
    }
    // Neither short nor long of the usual estimate: terms times 1 - ln(10^6)/ln(p_max), within a fifth.
    size_t term_count = lines_of(work.read(run.example)).size() - run.header_lines;
    double expected = term_count * (1 - std::log(1e6) / std::log(static_cast<double>(p_max)));
    EXPECT_GT(count, 0.8 * expected);
    EXPECT_LT(count, 1.2 * expected);
    // The installed quorvel-tool takes every line.
    program_result v = run_program(root + "/bin/quorvel-tool", {"verify", "factors.txt"}, work.path());
    EXPECT_EQ(v.exit_status, 0) << v.output;
    EXPECT_EQ(v.output, "factors.txt: " + std::to_string(count) + " factors, each one holds\n");
  }
}

TEST_F(Install, InstalledWrapperRunsTheInstalledQuorvelAsATask) {
  // The emulated build's wrapper would have to execute an ARM quorvel, which the host kernel cannot.
  if (QV_EMULATOR[0] != '\0') GTEST_SKIP() << "the wrapper's child cannot run under the emulator";
  temp_dir slot;
  fs::copy_file(root + "/share/doc/quorvel/examples/riesel12.abcd", slot.file("in"));
  slot.write("cmd", "quorvel -i input.txt -P 2e6 -q\n");
  fs::copy_file(root + "/bin/quorvel", slot.file("halvekor_quorvel_1.05_arm-android-linux-gnu.orig"));
  program_result r = run_program(root + "/bin/quorvel-wrapper", {}, slot.path());
  ASSERT_EQ(r.exit_status, 0) << r.output << slot.read("stderr.txt");
  std::string factors = slot.read("factors.txt");
  ASSERT_FALSE(factors.empty());
  std::string crlf;
  for (const std::string &line : lines_of(factors)) crlf += line + "\r\n";
  EXPECT_EQ(slot.read("zth_quorvel.out"), crlf);
}
