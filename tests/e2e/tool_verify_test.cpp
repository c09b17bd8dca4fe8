// quorvel-tool verify and compare on the real programs' files, with the exit codes BOINC's script validator
// reads (0 valid, 1 invalid, 3 transient). The files come from quorvel (standard and dual form) and merrowin
// (standard and MultiSieve form) sieving small ranges, each checked first against the brute force; verify
// passes them, their CR LF result and both "no factors" files, and finds a planted false line of each kind
// at its line; compare takes reordered, repeated and CR LF copies and the two forms of one factor as equal
// and names the line that one result lacks; a resumed task's result equals an uninterrupted one, while a
// further factor of a term is a line that differs.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e/screen_lines.h"
#include "e2e/tool_sieves.h"

namespace {

using namespace tool_test;

constexpr uint64_t p0 = 1000, p1 = 40000;

// The factors files of the real programs, each equal to the brute force.
class ToolVerify : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files = new std::map<std::string, std::string>;
    temp_dir dir;
    for (bool dual : {false, true}) {
      ref::sieve_file f = quorvel_sieve(dual ? 2 : 1, 2, dual, 6, 40, 50, 2000);
      dir.write("in.abcd", f.abcd());
      std::remove(dir.file("factors.txt").c_str());
      program_result r = run_program(
          QV_QUORVEL_BIN, {"-i", "in.abcd", "-p", std::to_string(p0), "-P", std::to_string(p1), "-q"}, dir.path());
      ASSERT_EQ(r.exit_status, 0) << r.output;
      std::string text = dir.read("factors.txt");
      ASSERT_EQ(factor_lines(text), sorted(ref::brute_force(f, p0, p1, false).first));
      (*files)[dual ? "quorvel_dual" : "quorvel"] = text;
    }
    cw::sieve s = merrowin_sieve(3, 2, 60, 2, 900);
    dir.write("sieve.abc", s.abc(cw::header::line_sign));
    for (bool multisieve : {false, true}) {
      std::remove(dir.file("factors.txt").c_str());
      std::vector<std::string> args = {"-i", "sieve.abc", "-p", std::to_string(p0), "-P", std::to_string(p1), "-q"};
      if (multisieve) args.push_back("-m");
      program_result r = run_program(QV_MERROWIN_BIN, args, dir.path());
      ASSERT_EQ(r.exit_status, 0) << r.output;
      std::string text = dir.read("factors.txt");
      ASSERT_EQ(text, cw::expected_factors(s, ref::primes_between(p0, p1), multisieve));
      (*files)[multisieve ? "merrowin_multisieve" : "merrowin"] = text;
    }
    // A range without a factor: merrowin's "no factors" line.
    std::remove(dir.file("factors.txt").c_str());
    program_result r = run_program(QV_MERROWIN_BIN, {"-i", "sieve.abc", "-p", "1000000007", "-P", "1000000010"},
                                   dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.output;
    ASSERT_EQ(dir.read("factors.txt"), "no factors\n");
    (*files)["merrowin_no_factors"] = dir.read("factors.txt");
    // The wrapper's result files (its own tests hold it to these forms): CR LF lines, or the bare ten bytes.
    (*files)["wrapper_result"] = crlf((*files)["quorvel"]);
    (*files)["wrapper_no_factors"] = "no factors";
  }
  static void TearDownTestSuite() { delete files; }

  // The file with line number `line` (from 1) replaced by text.
  static std::string with_line(const std::string &name, size_t line, const std::string &text) {
    std::vector<std::string> lines = lines_of(files->at(name));
    lines.at(line - 1) = text;
    std::string out;
    for (const std::string &l : lines) out += l + "\n";
    return out;
  }

  static std::map<std::string, std::string> *files;
  temp_dir dir;
};
std::map<std::string, std::string> *ToolVerify::files = nullptr;

TEST_F(ToolVerify, PassesEveryTrueFileOfTheSuite) {
  std::vector<std::string> all = {"verify"};
  for (const auto &[name, text] : *files) {
    dir.write(name, text);
    program_result r = tool({"verify", name}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << name << "\n" << r.output;
    size_t count = factor_lines(text).size();
    EXPECT_EQ(r.output, count == 0 ? name + ": no factors\n"
                                   : name + ": " + std::to_string(count) + " factors, each one holds\n");
    all.push_back(name);
  }
  EXPECT_EQ(tool(all, dir.path()).exit_status, 0);
}

// A term of the quorvel sieve with two factors in the range, for a composite p that divides it.
struct two_factors {
  uint64_t p, q;
  std::string term;
};
two_factors term_with_two_factors() {
  ref::sieve_file f = quorvel_sieve(1, 2, false, 6, 40, 50, 2000);
  ref::expectation e = ref::brute_force(f, p0, p1, true);
  if (e.later.empty()) return {0, 0, ""};
  const std::string &later = *e.later.begin();
  std::string term = later.substr(later.find('|') + 2);
  for (const std::string &first : e.first)
    if (first.substr(first.find('|') + 2) == term)
      return {std::stoull(first), std::stoull(later), term};
  return {0, 0, ""};
}

TEST_F(ToolVerify, FindsAPlantedFalseLineOfEachKindAtItsLine) {
  two_factors two = term_with_two_factors();
  ASSERT_NE(two.p, 0u) << "the sieve needs a term with two factors in the range";
  const size_t at = 3;
  struct planted {
    const char *file;
    std::string line;
    std::string reason;
  };
  std::vector<std::string> q = lines_of(files->at("quorvel"));
  uint64_t p = std::stoull(q[at - 1]);
  std::string term = q[at - 1].substr(q[at - 1].find('|') + 2);
  // A prime that does not divide the term (the next prime above p, checked by the brute force).
  uint64_t wrong = prime_above(p);
  ASSERT_FALSE(ref::true_factor(std::to_string(wrong) + " | " + term, false, 2, UINT32_MAX));
  // The term with its exponent one higher, which p does not divide.
  uint32_t n = static_cast<uint32_t>(std::stoul(term.substr(term.find('^') + 1)));
  std::string next_term = term.substr(0, term.find('^') + 1) + std::to_string(n + 1) + term.substr(term.size() - 2);
  ASSERT_FALSE(ref::true_factor(std::to_string(p) + " | " + next_term, false, 2, UINT32_MAX));
  std::vector<std::string> m = lines_of(files->at("merrowin_multisieve"));
  std::string ms_term = m[at - 1].substr(1, m[at - 1].find(')') - 1);
  uint64_t ms_p = std::stoull(m[at - 1].substr(m[at - 1].find('%') + 1));
  ASSERT_FALSE(ref::true_factor(std::to_string(prime_above(ms_p)) + " | " + ms_term, false, 2, UINT32_MAX));
  const planted cases[] = {
      {"quorvel", std::to_string(wrong) + " | " + term, std::to_string(wrong) + " does not divide " + term},
      {"quorvel", std::to_string(p) + " | " + next_term, std::to_string(p) + " does not divide " + next_term},
      {"quorvel", std::to_string(two.p * two.q) + " | " + two.term, std::to_string(two.p * two.q) + " is not prime"},
      {"quorvel", "72057594037927936 | " + term, "72057594037927936 is not below 2^56"},
      {"quorvel", "769 | 3*2^8+1", "3*2^8+1 is the prime 769 itself, not a multiple of it"},
      {"quorvel", std::to_string(p) + " | " + term.substr(0, term.size() - 2), "not a factor line: " +
                                                                                 std::to_string(p) + " | " +
                                                                                 term.substr(0, term.size() - 2)},
      {"quorvel_dual", "1019 | 2^10-5", "2^10-5 is the prime 1019 itself, not a multiple of it"},
      {"merrowin_multisieve", "(" + ms_term + ")%" + std::to_string(prime_above(ms_p)),
       std::to_string(prime_above(ms_p)) + " does not divide " + ms_term},
      {"merrowin", "garbage", "not a factor line: garbage"},
  };
  for (const planted &c : cases) {
    SCOPED_TRACE(c.line);
    dir.write("planted", with_line(c.file, at, c.line));
    program_result r = tool({"verify", "planted"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    std::vector<std::string> out = lines_of(r.output);
    ASSERT_EQ(out.size(), 2u) << r.output;
    EXPECT_EQ(out[0], "planted:" + std::to_string(at) + ": " + c.reason);
  }
}

TEST_F(ToolVerify, AnEmptyOrCutResultIsInvalidAndAnUnreadableOneTransient) {
  dir.write("empty", "");
  dir.write("blank", "\n\r\n");
  std::string q = files->at("quorvel");
  dir.write("cut", q.substr(0, q.size() - 3));  // the last line without its end (and a few digits)
  dir.write("good", q);
  dir.write("bad", with_line("quorvel", 1, "junk"));
  struct run_case {
    std::vector<std::string> files;
    int status;
  };
  const run_case cases[] = {
      {{"empty"}, 1}, {{"blank"}, 1}, {{"cut"}, 1}, {{"missing"}, 3}, {{"."}, 3},
      {{"good", "missing"}, 3},  // nothing wrong found, one file to read again later
      {{"bad", "missing"}, 1},   // a false line decides
      {{}, 3},                   // a validator line without files: try again, mark nothing invalid
  };
  for (const run_case &c : cases) {
    std::vector<std::string> args = {"verify"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    program_result r = tool(args, dir.path());
    EXPECT_EQ(r.exit_status, c.status) << args.size() << " " << r.output;
  }
  EXPECT_NE(tool({"verify", "cut"}, dir.path()).output.find("cut short"), std::string::npos);
}

TEST_F(ToolVerify, CompareTakesTheSameSetInAnyFormAsEqual) {
  std::string q = files->at("quorvel");
  std::vector<std::string> lines = lines_of(q);
  std::string reversed, repeated;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) reversed += *it + "\n";
  for (const std::string &l : lines) repeated += l + "\n" + l + "\n";
  std::string missing = with_line("quorvel", 2, "");
  std::string gone = lines[1];
  dir.write("a", q);
  dir.write("reversed", reversed);
  dir.write("repeated", repeated);
  dir.write("crlf", crlf(q));
  dir.write("missing", missing);
  dir.write("standard", files->at("merrowin"));
  dir.write("multisieve", files->at("merrowin_multisieve"));
  dir.write("merrowin_none", "no factors\n");
  dir.write("wrapper_none", "no factors");
  dir.write("empty", "");
  struct compare_case {
    const char *first, *second;
    int status;
  };
  const compare_case cases[] = {
      {"a", "reversed", 0},      {"a", "repeated", 0},        {"a", "crlf", 0},
      {"crlf", "reversed", 0},   {"standard", "multisieve", 0}, {"merrowin_none", "wrapper_none", 0},
      {"wrapper_none", "empty", 0}, {"a", "missing", 1},        {"missing", "a", 1},
      {"a", "standard", 1},      {"a", "wrapper_none", 1},    {"a", "absent", 3},
      {"absent", "a", 3},
  };
  for (const compare_case &c : cases) {
    program_result r = tool({"compare", c.first, c.second}, dir.path());
    EXPECT_EQ(r.exit_status, c.status) << c.first << " " << c.second << "\n" << r.output;
  }
  program_result r = tool({"compare", "a", "missing"}, dir.path());
  EXPECT_EQ(r.output, "only in a: " + gone + "\n");
  EXPECT_EQ(tool({"compare", "a"}, dir.path()).exit_status, 3);
  EXPECT_EQ(tool({"compare", "a", "a", "a"}, dir.path()).exit_status, 3);
}

// A task that the client quit and started again resumes from its checkpoint and reads its factors file back
// for the whole range: its result equals an uninterrupted one line for line. Two ranges run one after the
// other into one file are no resume: the second finds a further factor of a term of the first, and compare
// names that line.
TEST_F(ToolVerify, CompareTakesAResumedTasksResultAsEqual) {
  ref::sieve_file f = quorvel_sieve(1, 2, false, 6, 40, 50, 2000);
  dir.write("in.abcd", f.abcd());
  const uint64_t checkpoint = 10000;
  auto sieve = [&](uint64_t a, uint64_t b) {
    program_result r = run_program(
        QV_QUORVEL_BIN, {"-i", "in.abcd", "-p", std::to_string(a), "-P", std::to_string(b)}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.output;
    return r.output;
  };
  dir.write("whole", files->at("quorvel"));

  // The stop at the checkpoint: the lines below it written, the checkpoint left for the range p0..p1.
  sieve(p0, checkpoint);
  dir.write("checkpoint.txt", "pmin=" + std::to_string(checkpoint) +
                                   ",factor_count=0,cpu_secs=0.000,frac_done=0.250000,elapsed_secs=0.000\n");
  std::string resumed = sieve(p0, p1);
  ASSERT_TRUE(has_screen_line(resumed, "Resuming from checkpoint pmin=" + std::to_string(checkpoint) +
                                           " in `checkpoint.txt'."))
      << resumed;
  EXPECT_EQ(factor_lines(dir.read("factors.txt")), factor_lines(files->at("quorvel")));
  EXPECT_EQ(tool({"verify", "factors.txt"}, dir.path()).exit_status, 0);
  EXPECT_EQ(tool({"compare", "whole", "factors.txt"}, dir.path()).exit_status, 0);

  // Two ranges: a further, true factor of a term is a line the whole range's result lacks.
  dir.write("factors.txt", "");
  sieve(p0, checkpoint);
  sieve(checkpoint, p1);
  std::vector<std::string> two = factor_lines(dir.read("factors.txt"));
  ASSERT_GT(two.size(), factor_lines(files->at("quorvel")).size()) << "the second range found a further factor";
  EXPECT_EQ(tool({"verify", "factors.txt"}, dir.path()).exit_status, 0);
  program_result r = tool({"compare", "whole", "factors.txt"}, dir.path());
  EXPECT_EQ(r.exit_status, 1);
  std::vector<std::string> printed = lines_of(r.output);
  ASSERT_EQ(printed.size(), two.size() - factor_lines(files->at("quorvel")).size()) << r.output;
  for (const std::string &line : printed) EXPECT_EQ(line.rfind("only in factors.txt: ", 0), 0u) << r.output;
}

}  // namespace
