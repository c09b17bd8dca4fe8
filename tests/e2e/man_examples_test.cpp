// The worked examples of the manual pages' INPUT FILES sections, kept true: each example file shown in a page
// is the file in examples/ and the file the test's own definition of its terms writes; its terms have no
// factor up to the depth the page claims; the command shown, run on it, ends with status 0 and writes exactly
// the factors file the page shows, which is the brute force's over the definition. A marked example that the
// table here does not know fails, so that no example goes untested.
//
// A page marks its examples with roff comments before each .EX block:
//   .\" example file: NAME      the content of examples/NAME
//   .\" example run: NAME       the command that sieves it
//   .\" example factors: NAME   the factors file that command writes
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/cw_reference.h"
#include "common/sieve_reference.h"

namespace {

// Every example is sieved from 1000 (its depth, or -p) to 10^5.
constexpr uint64_t depth = 1000, p_end = 100000;

// The marked blocks of a page by kind and example name, roff escapes undone.
std::map<std::pair<std::string, std::string>, std::string> marked_blocks(const std::string &page) {
  std::ifstream in(std::string(QV_MAN_DIR) + "/" + page);
  EXPECT_TRUE(in.good()) << page;
  std::map<std::pair<std::string, std::string>, std::string> blocks;
  const std::string marker = ".\\\" example ";
  std::string line;
  std::pair<std::string, std::string> pending;
  bool in_block = false;
  while (std::getline(in, line)) {
    if (line.rfind(marker, 0) == 0) {
      std::string rest = line.substr(marker.size());
      size_t colon = rest.find(": ");
      EXPECT_NE(colon, std::string::npos) << line;
      pending = {rest.substr(0, colon), rest.substr(colon + 2)};
      EXPECT_FALSE(blocks.count(pending)) << "marked twice: " << line;
      blocks[pending] = "";
    } else if (line == ".EX" && !pending.first.empty()) {
      in_block = true;
    } else if (line == ".EE" && in_block) {
      in_block = false;
      pending = {};
    } else if (in_block) {
      std::string text;
      for (size_t i = 0; i < line.size(); i++) {
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '-' || line[i + 1] == 'e')) {
          text += line[i + 1] == '-' ? '-' : '\\';
          i++;
        } else {
          text += line[i];
        }
      }
      blocks[pending] += text + "\n";
    }
  }
  return blocks;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A dat file: the depth line, then "k=K" and per sequence its exponents, as differences when asked.
std::string dat_text(const ref::sieve_file &f, const std::vector<bool> &as_differences) {
  std::string out = std::to_string(depth) + "\n";
  for (size_t i = 0; i < f.seqs.size(); i++) {
    out += "k=" + std::to_string(f.seqs[i].k) + "\n";
    uint32_t previous = 0;
    for (uint32_t n : f.seqs[i].n) {
      out += as_differences[i] ? "+" + std::to_string(n - previous) + "\n" : std::to_string(n) + "\n";
      previous = n;
    }
  }
  return out;
}

// The ABCD text with the depth after the first header.
std::string with_depth(std::string abcd) { return abcd.insert(abcd.find('\n'), " // Sieved to " + std::to_string(depth)); }

// quorvel's examples: the file text and the factors the brute force finds, in the order of p.
struct quorvel_example {
  const char *name;
  ref::sieve_file terms;
  std::string text;
};

std::vector<quorvel_example> quorvel_examples() {
  ref::sieve_file standard{2, false, {{3, -1, {103, 106, 115, 120, 123}}, {5, +1, {109, 127, 133, 145, 147}}}};
  ref::sieve_file dual{2, true, {{7, +1, {200, 204, 206, 210, 214}}, {7, -1, {211, 223, 231, 243, 279}}}};
  ref::sieve_file dat{2, false, {{3, +1, {300, 305, 306, 308, 312}}, {7, +1, {300, 306, 314, 320, 322}}}};
  return {
      {"standard_form.abcd", standard, with_depth(standard.abcd())},
      {"dual_form.abcd", dual, dual.abcd()},
      {"sierpinski.dat", dat, dat_text(dat, {false, true})},
  };
}

struct merrowin_example {
  const char *name;
  cw::sieve terms;
  cw::header form;
};

const std::vector<merrowin_example> merrowin_examples = {
    {"cullen_woodall3.abc", {3, {{112, 118, 130, 132, 140}, {114, 116, 128, 134, 154}}}, cw::header::general},
    {"cullen2.abc", {2, {{}, {141, 233, 245, 251, 252, 285}}}, cw::header::fixed_sign},
    {"cullen_woodall5.abc", {5, {{122, 126, 132, 150}, {114, 142, 144, 154}}}, cw::header::line_sign},
};

// Runs the page's command for the example in a directory that holds the example file; the factors file.
std::string run_page_command(const std::map<std::pair<std::string, std::string>, std::string> &blocks,
                             const std::string &program, const std::string &binary, const std::string &name) {
  auto command = blocks.find({"run", name});
  if (command == blocks.end()) {
    ADD_FAILURE() << "no example run for " << name;
    return "";
  }
  std::vector<std::string> args = words_of(command->second);
  EXPECT_FALSE(args.empty());
  if (args.empty() || args[0] != program) {
    ADD_FAILURE() << "the example run of " << name << " is no " << program << " command: " << command->second;
    return "";
  }
  args.erase(args.begin());
  temp_dir dir;
  dir.write(name, read_file(fixture("../../examples/" + name)));
  program_result r = run_program(binary, args, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  return dir.read("factors.txt");
}

std::string shown(const std::map<std::pair<std::string, std::string>, std::string> &blocks, const std::string &kind,
                  const std::string &name) {
  auto b = blocks.find({kind, name});
  EXPECT_NE(b, blocks.end()) << "no example " << kind << " for " << name;
  return b == blocks.end() ? "" : b->second;
}

}  // namespace

TEST(ManExamples, QuorvelsInputFilesAreTheExamplesAndSieveAsShown) {
  auto blocks = marked_blocks("quorvel.1");
  for (const quorvel_example &e : quorvel_examples()) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(shown(blocks, "file", e.name), e.text);
    EXPECT_EQ(read_file(fixture(std::string("../../examples/") + e.name)), e.text);
    EXPECT_TRUE(ref::brute_force(e.terms, 2, depth, false).first.empty()) << "a term has a factor up to the depth";
    std::string factors = run_page_command(blocks, "quorvel", QV_QUORVEL_BIN, e.name);
    EXPECT_EQ(factors, shown(blocks, "factors", e.name));
    std::vector<std::string> got = lines_of(factors);
    std::multiset<std::string> expected = ref::brute_force(e.terms, depth, p_end, false).first;
    EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()), expected);
    EXPECT_FALSE(expected.empty()) << "an example that finds nothing shows little";
  }
}

TEST(ManExamples, MerrowinsInputFilesAreTheExamplesAndSieveAsShown) {
  auto blocks = marked_blocks("merrowin.1");
  for (const merrowin_example &e : merrowin_examples) {
    SCOPED_TRACE(e.name);
    std::string text = e.terms.abc(e.form, depth);
    EXPECT_EQ(shown(blocks, "file", e.name), text);
    EXPECT_EQ(read_file(fixture(std::string("../../examples/") + e.name)), text);
    EXPECT_EQ(cw::expected_factors(e.terms, ref::primes_between(2, depth)), "no factors\n");
    std::string factors = run_page_command(blocks, "merrowin", QV_MERROWIN_BIN, e.name);
    std::string expected = cw::expected_factors(e.terms, ref::primes_between(depth, p_end));
    EXPECT_EQ(factors, expected);
    EXPECT_EQ(shown(blocks, "factors", e.name), expected);
    EXPECT_NE(expected, "no factors\n") << "an example that finds nothing shows little";
  }
}

TEST(ManExamples, EveryMarkedExampleIsTested) {
  std::set<std::string> known;
  for (const quorvel_example &e : quorvel_examples()) known.insert(std::string("quorvel.1 ") + e.name);
  for (const merrowin_example &e : merrowin_examples) known.insert(std::string("merrowin.1 ") + e.name);
  for (const char *page : {"quorvel.1", "merrowin.1", "quorvel-tool.1", "quorvel-wrapper.1"})
    for (const auto &[key, text] : marked_blocks(page))
      EXPECT_TRUE(known.count(std::string(page) + " " + key.second)) << page << ": example " << key.second;
}
