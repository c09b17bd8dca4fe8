// quorvel-tool split: every workunit's files run as the BOINC client would have them run, without a client:
// quorvel's through the real wrapper (under the emulator, which cannot start an ARM quorvel from the wrapper,
// as the wrapper stages them: in as input.txt, cmd as quorvel-command-line.txt, quorvel without arguments),
// merrowin's by merrowin started without arguments on its files. Each result verifies; the results'
// union, reduced to each term's smallest factor, is one run of the whole range, and each result is the brute
// force of its piece. The workunit directory, its templates and create_work.sh are checked here in form
// (tests/boinc runs them through BOINC's own template code and the client).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/tool_sieves.h"

namespace fs = std::filesystem;

namespace {

using namespace tool_test;

// Finds the workunits by their directories: plain files such as create_work.sh are passed over,
// and so is the templates directory. directory_iterator gives no set order, so the names are
// sorted, but as text: a piece starting at 9000 would come after one starting at 12000. Code that
// needs the pieces in numeric order has to sort their ranges instead.
std::vector<std::string> workunits(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir))
    if (e.is_directory() && e.path().filename() != "templates") names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// p of a factor line and its term.
std::pair<uint64_t, std::string> factor_of(const std::string &line) {
  // Two forms are read: "p | term" and MultiSieve's "(term)%p". For "(5*2^5+1)%7" the closing
  // bracket is at index 8, so the term is the 7 characters from index 1, "5*2^5+1", and p is 7.
  if (line[0] == '(') return {std::stoull(line.substr(line.find('%') + 1)), line.substr(1, line.find(')') - 1)};
  // stoull stops at the first character that is no digit, so the whole line can be passed to get
  // p. The +2 steps over the bar and the blank after it.
  return {std::stoull(line), line.substr(line.find('|') + 2)};
}

// The smallest factor of each term in the lines, as "p | term".
std::vector<std::string> first_factors(const std::vector<std::string> &lines) {
  // Keyed by the term's text, so lines of either form for one term meet in one entry. The lower p
  // wins whatever the order of the lines, and a repeated line changes nothing.
  std::map<std::string, uint64_t> first;
  for (const std::string &l : lines) {
    auto [p, term] = factor_of(l);
    auto it = first.find(term);
    if (it == first.end() || p < it->second) first[term] = p;
  }
  std::vector<std::string> out;
  for (const auto &[term, p] : first) out.push_back(std::to_string(p) + " | " + term);
  // The map hands the terms out in term order, but callers compare vectors whose order must not
  // depend on that, so the finished lines are sorted as text.
  std::sort(out.begin(), out.end());
  return out;
}

// "-p A -P B" of a command line.
std::pair<uint64_t, uint64_t> range_of(const std::string &command) {
  // The blanks around the option are part of the search, and the case of the letter tells the
  // lower end from the upper. The +4 skips " -p " itself. stoull would read 1e6 as 1, so the
  // command line has to carry the ends as plain digits.
  uint64_t a = std::stoull(command.substr(command.find(" -p ") + 4));
  uint64_t b = std::stoull(command.substr(command.find(" -P ") + 4));
  return {a, b};
}

// Runs a quorvel workunit as the wrapper does; returns the result file.
std::string run_quorvel_workunit(const std::string &wu, const temp_dir &slot) {
  // copy_file without options fails when the target exists, so each workunit needs a slot
  // directory of its own. The checks here are EXPECT and not ASSERT because a fatal gtest
  // assertion can only be used in a function returning void.
  fs::copy_file(wu + "/in", slot.file("in"));
  fs::copy_file(wu + "/cmd", slot.file("cmd"));
  if (QV_EMULATOR[0] == '\0') {
    // Without an emulator the wrapper itself runs. It gets no arguments, so in, cmd and the
    // quorvel program are all put into the slot before it starts.
    fs::copy_file(QV_QUORVEL_BIN, slot.file("halvekor_quorvel_1.05_arm-android-linux-gnu.orig"));
    program_result r = run_program(QV_WRAPPER_BIN, {}, slot.path());
    EXPECT_EQ(r.exit_status, 0) << r.output << slot.read("stderr.txt");
    return slot.read("zth_quorvel.out");
  }
  fs::copy_file(wu + "/in", slot.file("input.txt"));
  fs::copy_file(wu + "/cmd", slot.file("quorvel-command-line.txt"));
  program_result r = run_program(QV_QUORVEL_BIN, {}, slot.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  EXPECT_FALSE(slot.exists("checkpoint.txt"));
  // Puts the direct run's result into the wrapper's form, so the caller can treat both paths
  // alike: CR LF line ends, or the bare words "no factors" when no factors file was written.
  return slot.exists("factors.txt") ? crlf(slot.read("factors.txt")) : "no factors";
}

// The workunit's file names are already the ones merrowin reads, so nothing is renamed. Unlike
// quorvel's, the result is read without asking whether it exists: merrowin writes a "no factors"
// line when it finds none.
std::string run_merrowin_workunit(const std::string &wu, const temp_dir &slot) {
  fs::copy_file(wu + "/sieve.txt", slot.file("sieve.txt"));
  fs::copy_file(wu + "/merrowin-command-line.txt", slot.file("merrowin-command-line.txt"));
  program_result r = run_program(QV_MERROWIN_BIN, {}, slot.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  return slot.read("factors.txt");
}

// One split to try: the range p0 to p1, both ends included, is cut into count workunits.
// sieve_args go to split after "--" and also to the single run used for comparison, so both sieve
// with the same options.
struct split_case {
  const char *name;
  bool merrowin;
  uint64_t p0, p1;
  int count;
  std::vector<std::string> sieve_args;
};

// gtest finds this by argument lookup and prints the case's name in failure messages; without it
// the struct would be shown as raw bytes.
void PrintTo(const split_case &c, std::ostream *os) { *os << c.name; }

class ToolSplit : public ::testing::TestWithParam<split_case> {};

TEST_P(ToolSplit, WorkunitsRunAsTheirAppsAndTogetherAreOneRun) {
  const split_case &c = GetParam();
  temp_dir dir;
  // Fixed seeds make the same terms in every run. Both sets are built, but a case uses only one: 6
  // sequences of 50 exponents for quorvel, or two lists of 70 for merrowin.
  ref::sieve_file q = quorvel_sieve(31, 2, false, 6, 50, 50, 3000);
  cw::sieve m = merrowin_sieve(32, 2, 70, 2, 900);
  const char *terms = c.merrowin ? "terms.abc" : "terms.abcd";
  dir.write(terms, c.merrowin ? m.abc(cw::header::line_sign, 1000) : q.abcd());
  std::vector<std::string> args = {"split", "-i", terms, "-p", std::to_string(c.p0), "-P", std::to_string(c.p1),
                                   "-n", std::to_string(c.count), "-o", "wu"};
  if (!c.sieve_args.empty()) {
    args.push_back("--");
    args.insert(args.end(), c.sieve_args.begin(), c.sieve_args.end());
  }
  program_result r = tool(args, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.output;

  std::vector<std::string> names = workunits(dir.file("wu"));
  ASSERT_EQ(names.size(), static_cast<size_t>(c.count));
  std::string command_name = c.merrowin ? "merrowin-command-line.txt" : "cmd";
  std::string terms_name = c.merrowin ? "sieve.txt" : "in";
  std::vector<std::string> all_lines;
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  struct stat first_terms;
  // The first workunit's term file is the reference for the inode check in the loop. names[0]
  // exists because the ASSERT above has already compared the count.
  ASSERT_EQ(stat((dir.file("wu") + "/" + names[0] + "/" + terms_name).c_str(), &first_terms), 0);
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    std::string wu = dir.file("wu") + "/" + name;
    std::set<std::string> files;
    for (const auto &e : fs::directory_iterator(wu)) files.insert(e.path().filename());
    EXPECT_EQ(files, (std::set<std::string>{terms_name, command_name}));
    EXPECT_EQ(dir.read("wu/" + name + "/" + terms_name), dir.read(terms));
    struct stat st;
    ASSERT_EQ(stat((wu + "/" + terms_name).c_str(), &st), 0);
    // Equal inode numbers mean one file on disk, where a copy would have its own. Comparing the
    // contents alone could not tell the two apart.
    EXPECT_EQ(st.st_ino, first_terms.st_ino) << "one term file, linked into every workunit";
    std::string command = dir.read("wu/" + name + "/" + command_name);
    auto range = range_of(command);
    ranges.push_back(range);
    EXPECT_EQ(name, "terms_" + std::to_string(range.first) + "_" +
                        std::to_string(range.second));
    for (const std::string &a : c.sieve_args) EXPECT_NE(command.find(" " + a), std::string::npos) << command;

    temp_dir slot;
    std::string result = c.merrowin ? run_merrowin_workunit(wu, slot) : run_quorvel_workunit(wu, slot);
    // verify reads files, so the result text is written back into the slot, in the same bytes the
    // workunit returned.
    slot.write("result", result);
    program_result v = tool({"verify", "result"}, slot.path());
    EXPECT_EQ(v.exit_status, 0) << v.output;
    std::vector<std::string> lines = factor_lines(result);
    // Each workunit sieves the whole file over its piece.
    if (c.merrowin) {
      bool multisieve = std::find(c.sieve_args.begin(), c.sieve_args.end(), "-m") != c.sieve_args.end();
      // merrowin's result is compared as a whole text, so the order and form of its lines count
      // too. quorvel's lines are compared sorted, so there only the set matters.
      EXPECT_EQ(result, cw::expected_factors(m, ref::primes_between(range.first, range.second), multisieve));
    } else {
      EXPECT_EQ(lines, sorted(ref::brute_force(q, range.first, range.second, false).first));
    }
    // A term can appear once per piece: with factors 1009 and 30011 in different pieces it gives
    // two lines here, as no workunit knows what another one found.
    all_lines.insert(all_lines.end(), lines.begin(), lines.end());
  }
  // The names came in text order, so the ranges are sorted by their lower end before neighbours
  // are compared. Both ends belong to a piece, so the next one must start exactly one above the
  // last.
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges.front().first, c.p0);
  EXPECT_EQ(ranges.back().second, c.p1);
  for (size_t i = 1; i < ranges.size(); i++) EXPECT_EQ(ranges[i].first, ranges[i - 1].second + 1) << "gap or overlap";

  // One run of the whole range.
  std::vector<std::string> whole_args = c.sieve_args;
  whole_args.insert(whole_args.end(), {"-i", terms, "-p", std::to_string(c.p0), "-P", std::to_string(c.p1), "-q"});
  // Runs in dir, where the term file is. The workunits ran in their own slots, so the factors.txt
  // read next holds this run's lines alone.
  program_result whole = run_program(c.merrowin ? QV_MERROWIN_BIN : QV_QUORVEL_BIN, whole_args, dir.path());
  ASSERT_EQ(whole.exit_status, 0) << whole.output;
  std::vector<std::string> one_run = factor_lines(dir.read("factors.txt"));
  EXPECT_EQ(first_factors(all_lines), first_factors(one_run));
  // A single run reports one factor per term, so reducing it removes nothing. The pieces together
  // must have more lines than that; otherwise the reduction compared above would not have been put
  // to work.
  EXPECT_EQ(one_run.size(), first_factors(one_run).size());
  EXPECT_GT(all_lines.size(), one_run.size()) << "some terms have factors in two pieces";

  // The templates and the script, in form.
  std::string app = c.merrowin ? "merrowin" : "quorvel";
  std::string in = dir.read("wu/templates/" + app + "_in"), out = dir.read("wu/templates/" + app + "_out");
  EXPECT_NE(in.find("<open_name>" + terms_name + "</open_name>"), std::string::npos) << in;
  EXPECT_NE(in.find("<open_name>" + command_name + "</open_name>"), std::string::npos) << in;
  EXPECT_NE(out.find(c.merrowin ? "<open_name>factors.txt</open_name>" : "<open_name>zth_quorvel.out</open_name>"),
            std::string::npos)
      << out;
  std::string script = dir.read("wu/create_work.sh");
  size_t lines = 0;
  // rfind with position 0 matches only at the start of the line. The comparison adds 1 for each
  // create_work command, and there must be one per workunit.
  for (const std::string &l : lines_of(script)) lines += l.rfind("bin/create_work --appname " + app + " ", 0) == 0;
  EXPECT_EQ(lines, static_cast<size_t>(c.count)) << script;
  struct stat st;
  ASSERT_EQ(stat(dir.file("wu/create_work.sh").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
}

// The last case has no sieve_args, which takes the path without "--" and merrowin's standard line
// form. The names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Apps, ToolSplit,
    ::testing::Values(split_case{"quorvel", false, 1000, 60000, 5, {"-S", "60"}},
                      split_case{"merrowin", true, 1000, 60000, 4, {"-m"}},
                      split_case{"merrowin_plain", true, 1000, 40000, 3, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ToolSplitRefusals, NamesWhatAWorkunitCannotHave) {
  temp_dir dir;
  dir.write("t.abcd", quorvel_sieve(33, 2, false, 2, 10, 50, 300).abcd());
  // The largest exponent, 900, is the bound named in the second refusal, where P0 is also 900: the
  // comparison is strict.
  dir.write("t.abc", cw::sieve{2, {{10, 20, 30, 900}, {11, 21, 31, 41}}}.abc(cw::header::line_sign));
  dir.write("t.dat", "k=3\n100\n+5\n");
  struct refusal_case {
    std::vector<std::string> args;
    std::string message;
  };
  const refusal_case cases[] = {
      {{"-i", "t.abcd", "-p", "720", "-P", "1e6", "-n", "2", "-o", "w"}, "must satisfy 720 < P0 < P1 < 2^56"},
      {{"-i", "t.abc", "-p", "900", "-P", "1e6", "-n", "2", "-o", "w"}, "must satisfy 900 < P0 < P1 < 2^56"},
      {{"-i", "t.abcd", "-p", "1000", "-P", "72057594037927936", "-n", "2", "-o", "w"}, "< 2^56"},
      {{"-i", "t.abcd", "-p", "1000", "-P", "1003", "-n", "2", "-o", "w"}, "cannot be cut into 2 workunits"},
      {{"-i", "t.abcd", "-p", "1e3", "-P", "1e6", "-n", "2", "-o", "w", "--", "-u", "2"}, "--uid"},
      {{"-i", "t.abcd", "-p", "1e3", "-P", "1e6", "-n", "2", "-o", "w", "--", "-t", "2"}, "--threads"},
      {{"-i", "t.abc", "-p", "1e3", "-P", "1e6", "-n", "2", "-o", "w", "--", "-c", "x"}, "--checkpoint"},
      {{"-i", "t.dat", "-p", "1e3", "-P", "1e6", "-n", "2", "-o", "w"}, "dat file"},
      {{"-i", "t.abc", "-p", "1e3", "-P", "1e6", "-n", "2", "-o", "w", "--app", "quorvel"},
       "which quorvel does not read"},
      {{"-i", "t.abcd", "-p", "1e3", "-P", "1e6", "-n", "2", "-o", "t.abcd"}, "exists and is not empty"},
      {{"-i", "t.abcd", "-p", "1e3", "-P", "1e6", "-n", "2", "-o", "w", "stray"}, "Unhandled argument stray."},
  };
  // All cases share one directory, so a refusal that left w behind would disturb those after it.
  // The split that succeeds comes after the loop for the same reason.
  for (const refusal_case &c : cases) {
    std::vector<std::string> args = {"split"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    program_result r = tool(args, dir.path());
    EXPECT_EQ(r.exit_status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(dir.exists("w"));
  }
  // A dat file's workunits carry quorvel's -s or -r.
  program_result r = tool({"split", "-i", "t.dat", "-p", "1e3", "-P", "1e6", "-n", "2", "-o", "w", "--", "-r"},
                          dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.output;
  // The prefix check also pins input.txt, the name the terms have once staged, and not t.dat, the
  // name given to split.
  for (const std::string &name : workunits(dir.file("w")))
    EXPECT_EQ(dir.read("w/" + name + "/cmd").rfind("quorvel -r -i input.txt -p ", 0), 0u);
}

}  // namespace
