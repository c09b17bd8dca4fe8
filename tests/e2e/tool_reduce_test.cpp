// quorvel-tool reduce on the real programs' files: an ABCD, a dat and ABC files of each header form are
// sieved over a first range, reduced by the factors found (and by lines of terms they do not hold), and the
// reduced file must hold exactly the terms without a factor there (brute force), in the input's own format
// with its depth set; then a later range sieved on the reduced and on the full file gives the same factors,
// less those of the removed terms. A false factor line stops the reduction before anything is written.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/tool_sieves.h"

namespace {

using namespace tool_test;

// The term of a factor line ("p | term" or MultiSieve's "(term)%p").
std::string term_of(const std::string &line) {
  if (line[0] == '(') return line.substr(1, line.find(')') - 1);
  return line.substr(line.find('|') + 2);
}

std::set<std::string> terms_of(const std::vector<std::string> &lines) {
  std::set<std::string> terms;
  for (const std::string &l : lines) terms.insert(term_of(l));
  return terms;
}

// The factor lines of a sieve run over [p0, p1] on the term file in dir.
std::vector<std::string> sieve(const char *program, const std::vector<std::string> &args, uint64_t p0, uint64_t p1,
                               const temp_dir &dir) {
  std::remove(dir.file("factors.txt").c_str());
  std::vector<std::string> all = args;
  all.insert(all.end(), {"-p", std::to_string(p0), "-P", std::to_string(p1), "-q"});
  program_result r = run_program(program, all, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  return factor_lines(dir.read("factors.txt"));
}

constexpr uint64_t p0 = 1000, p1 = 30000, p2 = 200000;

// Factors of the first range that name terms the file does not hold: reduce only counts them.
const std::string foreign = "5 | 3*2^5-1\n19 | 3*2^5-1\n7 | 2^5+3\n";  // 95 = 5*19, 35 = 5*7

ref::sieve_file filtered(const ref::sieve_file &f, const std::set<std::string> &removed) {
  ref::sieve_file out = f;
  for (ref::sequence &s : out.seqs) {
    std::vector<uint32_t> kept;
    for (uint32_t n : s.n)
      if (removed.count(f.term(s, n)) == 0) kept.push_back(n);
    s.n = kept;
  }
  return out;
}

TEST(ToolReduce, AbcdAndDatFilesLoseExactlyTheirFactoredTermsAndKeepTheirForm) {
  for (bool dat : {false, true}) {
    SCOPED_TRACE(dat ? "dat" : "ABCD");
    temp_dir dir;
    ref::sieve_file f = quorvel_sieve(11, 2, false, 5, 60, 20, 3000);
    for (ref::sequence &s : f.seqs) s.c = +1;  // a dat file has one sign
    std::string full;
    if (dat) {
      full = "1000\n";  // a preamble line: the depth, which quorvel skips
      for (const ref::sequence &s : f.seqs) {
        full += "k=" + std::to_string(s.k) + "\n" + std::to_string(s.n[0]) + "\n";
        for (size_t j = 1; j < s.n.size(); j++)
          full += j % 2 == 1 ? "+" + std::to_string(s.n[j] - s.n[j - 1]) + "\n" : std::to_string(s.n[j]) + "\n";
      }
    } else {
      full = f.abcd();
    }
    dir.write("full", full);
    std::vector<std::string> input = {"-i", "full"};
    if (dat) input.insert(input.begin(), "-s");
    std::vector<std::string> first = sieve(QV_QUORVEL_BIN, input, p0, p1, dir);
    ASSERT_EQ(first, sorted(ref::brute_force(f, p0, p1, false).first));
    dir.write("factors", dir.read("factors.txt") + foreign);

    std::vector<std::string> args = {"reduce", "-i", "full", "-o", "reduced", "--sieved-to", std::to_string(p1)};
    if (dat) args.push_back("-s");
    args.push_back("factors");
    program_result r = tool(args, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.output;
    EXPECT_NE(r.output.find("Removed " + std::to_string(first.size()) + " terms named by " +
                            std::to_string(first.size() + 3) + " factor lines; 3 lines named terms not in `full'."),
              std::string::npos)
        << r.output;

    ref::sieve_file rest = filtered(f, terms_of(first));
    std::string want;
    if (dat) {
      want = std::to_string(p1) + "\n";
      for (const ref::sequence &s : rest.seqs) {
        if (s.n.empty()) continue;
        want += "k=" + std::to_string(s.k) + "\n" + std::to_string(s.n[0]) + "\n";
        for (size_t j = 1; j < s.n.size(); j++) want += "+" + std::to_string(s.n[j] - s.n[j - 1]) + "\n";
      }
    } else {
      want = rest.abcd();
      want.insert(want.find('\n'), " // Sieved to " + std::to_string(p1));
    }
    EXPECT_EQ(dir.read("reduced"), want);

    std::vector<std::string> later_full = sieve(QV_QUORVEL_BIN, input, p1 + 1, p2, dir);
    input[input.size() - 1] = "reduced";
    std::vector<std::string> later_reduced = sieve(QV_QUORVEL_BIN, input, p1 + 1, p2, dir);
    EXPECT_EQ(later_full, sorted(ref::brute_force(f, p1 + 1, p2, false).first));
    std::set<std::string> removed = terms_of(first);
    std::vector<std::string> expected;
    for (const std::string &l : later_full)
      if (removed.count(term_of(l)) == 0) expected.push_back(l);
    EXPECT_EQ(later_reduced, expected);
    EXPECT_LT(later_reduced.size(), later_full.size()) << "some later factors were of removed terms";
  }
}

TEST(ToolReduce, AbcFilesOfEveryHeaderForm) {
  struct abc_case {
    const char *name;
    cw::header form;
    bool woodall_only;
    const char *header;  // what the reduced file's first line must be
    std::vector<std::string> sieve_args;
  };
  const std::string depth = std::to_string(p1);
  const abc_case cases[] = {
      {"line_sign", cw::header::line_sign, false, "ABC $a*2^$a$b // Sieved to ", {}},
      {"fixed_sign", cw::header::fixed_sign, true, "ABC $a*2^$a-1 // Sieved to ", {}},
      {"general", cw::header::general, false, "ABC $a*$b^$a$c // CW Sieved to: ", {"-m"}},
  };
  for (const abc_case &c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    cw::sieve s = merrowin_sieve(12, 2, 80, 2, 900);
    if (c.woodall_only) s.n[1].clear();
    dir.write("full", s.abc(c.form));
    std::vector<std::string> input = c.sieve_args;
    input.insert(input.end(), {"-i", "full"});
    std::vector<std::string> first = sieve(QV_MERROWIN_BIN, input, p0, p1, dir);
    ASSERT_EQ(first, factor_lines(cw::expected_factors(s, ref::primes_between(p0, p1), !c.sieve_args.empty())));
    program_result r = tool({"reduce", "-i", "full", "-o", "full", "--sieved-to", depth, "factors.txt"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.output;

    // The reduced file (written over the input): its header form and depth, and every term left.
    std::set<std::string> removed = terms_of(first), want, got;
    for (int i = 0; i < 2; i++)
      for (uint32_t n : s.n[i])
        if (removed.count(s.term(i, n)) == 0) want.insert(s.term(i, n));
    std::vector<std::string> lines = lines_of(dir.read("full"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.header + depth);
    for (size_t j = 1; j < lines.size(); j++) {
      unsigned n = 0, b = 2;
      int sign = c.woodall_only ? -1 : 0;
      if (c.form == cw::header::general)
        sscanf(lines[j].c_str(), "%u %u %d", &n, &b, &sign);
      else if (c.form == cw::header::line_sign)
        sscanf(lines[j].c_str(), "%u %d", &n, &sign);
      else
        sscanf(lines[j].c_str(), "%u", &n);
      got.insert(s.term(sign > 0 ? 1 : 0, n));
    }
    EXPECT_EQ(got, want);

    // merrowin reads the depth from the reduced file: no -p.
    cw::sieve left = s;
    for (int i = 0; i < 2; i++) {
      left.n[i].clear();
      for (uint32_t n : s.n[i])
        if (removed.count(s.term(i, n)) == 0) left.n[i].push_back(n);
    }
    std::remove(dir.file("factors.txt").c_str());
    std::vector<std::string> args = c.sieve_args;
    args.insert(args.end(), {"-i", "full", "-P", std::to_string(p2), "-q"});
    program_result later = run_program(QV_MERROWIN_BIN, args, dir.path());
    ASSERT_EQ(later.exit_status, 0) << later.output;
    EXPECT_EQ(dir.read("factors.txt"), cw::expected_factors(left, ref::primes_between(p1, p2), !c.sieve_args.empty()));
  }
}

TEST(ToolReduce, AFalseFactorStopsItBeforeAnythingIsWritten) {
  temp_dir dir;
  ref::sieve_file f = quorvel_sieve(13, 2, false, 3, 30, 20, 2000);
  dir.write("full", f.abcd());
  struct refusal_case {
    std::string factors;
    std::string message;
  };
  // 3*2^5-1 = 95 = 5*19.
  const refusal_case cases[] = {
      {"7 | 3*2^5-1\n", "ERROR: f:1: 7 does not divide 3*2^5-1; nothing written."},
      {"19 | 3*2^5-1\n95 | 3*2^5-1\n", "ERROR: f:2: 95 is not prime; nothing written."},
  };
  for (const refusal_case &c : cases) {
    dir.write("f", c.factors);
    program_result r = tool({"reduce", "-i", "full", "-o", "out", "f"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(dir.exists("out"));
  }
  // A line that is no factor line is passed over with a warning.
  dir.write("f", "junk\n19 | 3*2^5-1\nno factors\n");
  program_result r = tool({"reduce", "-i", "full", "-o", "out", "f"}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  EXPECT_NE(r.output.find("WARNING: f:1: not a factor line, passed over: junk"), std::string::npos) << r.output;
  EXPECT_EQ(dir.read("out"), dir.read("full"));
  // A dat file needs its sign, an ABCD file has its own.
  dir.write("full.dat", "k=3\n10\n");
  EXPECT_EQ(tool({"reduce", "-i", "full.dat", "-o", "out", "f"}, dir.path()).exit_status, 1);
  EXPECT_EQ(tool({"reduce", "-i", "full", "-o", "out", "-r", "f"}, dir.path()).exit_status, 1);
}

}  // namespace
