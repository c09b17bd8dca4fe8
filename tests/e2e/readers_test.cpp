// The dat and ABCD readers through the real program: what each small input file prints, and every bad line
// with its line number (comment and blank lines count).
#include <gtest/gtest.h>

#include <algorithm>

#include <ostream>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/small_sieve.h"
#include "e2e/screen_lines.h"

namespace {
// One run of quorvel on one small file. The test writes content under the name in file, adds -i
// with that name after args, and compares the screen with lines and the process status with
// exit_status.
struct reader_case {
  const char *name;
  std::vector<std::string> args;  // "-i t.dat" or "-i t.abcd" is added from file
  std::string file;               // t.dat or t.abcd
  std::string content;
  // Each entry need only be part of an output line, so text around it may differ. Order matters: a
  // line that appears before the previous entry's match is not found.
  std::vector<std::string> lines;  // expected among the output lines, in this order
  // A negative value skips the status check, as for the row that gives -p without -P and so has no
  // complete range. A value of 1 also requires the last screen line to be an error.
  int exit_status;                 // -1: decided by a later stage of the run
};

// The line is 304 characters long and ends in text that is itself a malformed k line. A reader
// that took an overlong line in pieces could mistake the tail for a line of its own and refuse the
// file, so the rows using this comment expect a normal read.
const std::string long_comment = "#" + std::string(299, 'c') + " k=x\n";

// The counts show how terms are formed. In DatDifferencesAndComments the number before the first k
// adds no term, and 5, +2 and 10 give the exponents 5, 7 and 10. In an ABCD header the bracketed
// number is itself a term, so [100] with two differences gives three. Repeats count once: 10, 5,
// 10, 7 are three terms, and [5] with differences 0 and 2 gives two. Exponents must fit 32 bits:
// 4294967290 + 10 is 4294967300, above 4294967295, and is refused at the line of the difference.
const reader_case cases[] = {
    {"DatDifferencesAndComments", {"-s"}, "t.dat", "1000000\n# sieved to 1e6\nk=3\n+5\n\n  +2\n10\n",
     {"Read 3 terms for 1 sequence from dat format file `t.dat'."}, 0},
    {"DatSameKTwice", {"-r"}, "t.dat", "k=5\n7\nk=5\n9\n11\n", {"Read 3 terms for 2 sequences from dat format file `t.dat'."}, 0},
    {"DatUnsortedWithRepeats", {"-s"}, "t.dat", "k=3\n10\n5\n10\n7\n", {"Read 3 terms for 1 sequence from dat format file `t.dat'."}, 0},
    {"DatOverlongComment", {"-s"}, "t.dat", "k=3\n" + long_comment + "5\n", {"Read 1 term for 1 sequence from dat format file `t.dat'."}, 0},
    {"DatMalformedK", {"-s"}, "t.dat", "# header\n\nk=3\nk=x\n", {"ERROR: Line 4: Malformed line in dat format file `t.dat'."}, 1},
    {"DatDifferencePasses32Bits", {"-s"}, "t.dat", "k=3\n4294967290\n+10\n", {"ERROR: Line 3: Malformed line in dat format file `t.dat'."}, 1},
    {"DatExponentPasses32Bits", {"-s"}, "t.dat", "k=3\n4294967296\n", {"ERROR: Line 2: Malformed line in dat format file `t.dat'."}, 1},
    {"DatNegativeExponent", {"-s"}, "t.dat", "k=3\n-5\n", {"ERROR: Line 2: Malformed line in dat format file `t.dat'."}, 1},
    {"DatWithoutSequences", {"-s"}, "t.dat", "123\n456\n", {"ERROR: Invalid or unrecognised file `t.dat'."}, 1},
    {"DatEmpty", {"-r"}, "t.dat", "", {"ERROR: Invalid or unrecognised file `t.dat'."}, 1},

    {"AbcdStandard", {"-v"}, "t.abcd", "ABCD 3*2^$a-1 [100]\n2\n4\nABCD 5*2^$a-1 [101]\n6\n",
     {"Read 5 terms for 2 sequences from ABCD format file `t.abcd'.", "Sieving standard form sequences k*2^n+/-1."}, 0},
    {"AbcdDual", {"-v"}, "t.abcd", "ABCD 1*2^$a+5 [10]\n2\n4\nABCD 1*2^$a-7 [3]\n",
     {"Read 4 terms for 2 sequences from ABCD format file `t.abcd'.", "Sieving dual form sequences 2^n+/-k."}, 0},
    {"AbcdOtherBase", {"-v"}, "t.abcd", "ABCD 2*3^$a+1 [4]\n2\n",
     {"Read 2 terms for 1 sequence from ABCD format file `t.abcd'.", "Sieving standard form sequences k*3^n+/-1."}, 0},
    {"AbcdZeroDifferenceRepeats", {}, "t.abcd", "ABCD 3*2^$a+1 [5]\n0\n2\n", {"Read 2 terms for 1 sequence from ABCD format file `t.abcd'."}, 0},
    {"AbcdOverlongComment", {}, "t.abcd", "ABCD 3*2^$a+1 [5]\n" + long_comment + "2\n", {"Read 2 terms for 1 sequence from ABCD format file `t.abcd'."}, 0},
    {"AbcdDepthOverridden", {"-p", "2000"}, "t.abcd", "ABCD 3*2^$a+1 [5] // Sieved to 1000\n2\n",
     {"WARNING: --pmin=2000 from command line overrides pmin=1000 from `t.abcd'", "Read 2 terms for 1 sequence from ABCD format file `t.abcd'."}, -1},
    {"AbcdNumberFirst", {}, "t.abcd", "5\nABCD 3*2^$a+1 [5]\n", {"ERROR: Invalid or unrecognised file `t.abcd'."}, 1},
    {"AbcdNoHeader", {}, "t.abcd", "# only a remark\nhello\n", {"ERROR: Invalid or unrecognised file `t.abcd'."}, 1},
    {"AbcdHeaderWithoutExponent", {}, "t.abcd", "ABCD 3*2^$a+1\n", {"ERROR: Invalid or unrecognised file `t.abcd'."}, 1},
    {"AbcdDualNeedsK1", {}, "t.abcd", "ABCD 3*2^$a+5 [10]\n", {"ERROR: Line 1: Not dual form b^n+/-k in ABCD format file `t.abcd'."}, 1},
    {"AbcdDualOption", {"-d"}, "t.abcd", "ABCD 3*2^$a+1 [10]\n", {"ERROR: Line 1: Not dual form b^n+/-k in ABCD format file `t.abcd'."}, 1},
    {"AbcdStandardStaysStandard", {}, "t.abcd", "ABCD 3*2^$a+1 [10]\n2\nABCD 1*2^$a+5 [3]\n",
     {"ERROR: Line 3: Not standard form k*b^n+/-1 in ABCD format file `t.abcd'."}, 1},
    {"AbcdMismatchedBase", {}, "t.abcd", "# two bases\nABCD 3*2^$a+1 [10]\n2\nABCD 3*3^$a+1 [10]\n",
     {"ERROR: Line 4: Mismatched base in ABCD format file `t.abcd'."}, 1},
    {"AbcdInvalidBase", {}, "t.abcd", "ABCD 3*1^$a+1 [10]\n", {"ERROR: Line 1: Invalid base in ABCD format file `t.abcd'."}, 1},
    {"AbcdMalformedLine", {}, "t.abcd", "ABCD 3*2^$a+1 [10]\n2\nfoo\n", {"ERROR: Line 3: Malformed line in ABCD format file `t.abcd'."}, 1},
    {"AbcdDifferencePasses32Bits", {}, "t.abcd", "ABCD 3*2^$a+1 [4294967290]\n10\n",
     {"ERROR: Line 2: Malformed line in ABCD format file `t.abcd'."}, 1},
    {"AbcdNegativeDifference", {}, "t.abcd", "ABCD 3*2^$a+1 [10]\n-1\n", {"ERROR: Line 2: Malformed line in ABCD format file `t.abcd'."}, 1},
    {"AbcdHeaderPasses32Bits", {}, "t.abcd", "ABCD 3*2^$a+1 [4294967296]\n",
     {"ERROR: Line 1: Malformed line in ABCD format file `t.abcd'."}, 1},
};

// GoogleTest finds this overload through the namespace of reader_case, so it must stay beside the
// type. Without it a failing row would be shown as raw bytes.
void PrintTo(const reader_case &c, std::ostream *os) { *os << c.name; }

class Reader : public testing::TestWithParam<reader_case> {};

TEST_P(Reader, PrintsItsResult) {
  const reader_case &c = GetParam();
  temp_dir dir;
  dir.write(c.file, c.content);
  dir.write("qv5work.txt", "");  // work-file mode finds no work
  std::vector<std::string> args = c.args;
  // The input option goes last, after the row's own options, so a row must not end with an option
  // that still waits for its argument.
  args.insert(args.end(), {"-i", c.file});
  program_result r = run_program(QV_QUORVEL_BIN, args, dir.path());
  if (c.exit_status >= 0) {
    EXPECT_EQ(r.exit_status, c.exit_status) << r.output;
  }
  auto lines = screen_lines(r.output);
  // The position carries over from one expected text to the next, which is what enforces their
  // order. Once a text is missing it stands at the end, so the entries after it are reported
  // missing as well.
  size_t at = 0;
  for (const auto &expected : c.lines) {
    while (at < lines.size() && lines[at].find(expected) == std::string::npos) at++;
    EXPECT_LT(at, lines.size()) << "missing: " << expected << "\n" << r.output;
  }
  if (c.exit_status == 1) {
    // A find result of 0 means that the line begins with the prefix. Being the last line, the
    // error must also have ended the output.
    EXPECT_EQ(lines.back().find("ERROR: "), 0u) << r.output;
  }
}

// The row names become part of the test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, Reader, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<reader_case> &info) { return std::string(info.param.name); });

// Counterpart of the AbcdDepthOverridden row: the header's depth is again 1000, but -p now names
// the same value, so nothing is overridden. The exit status is left unchecked because no upper
// bound is given.
TEST(Readers, DepthMatchingPminGivesNoWarning) {
  temp_dir dir;
  dir.write("t.abcd", "ABCD 3*2^$a+1 [5] // Sieved to 1000\n2\n");
  program_result r = run_program(QV_QUORVEL_BIN, {"-p", "1000", "-i", "t.abcd"}, dir.path());
  EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << r.output;
}

TEST(Readers, SierpinskiAndRieselTogetherReadBothFiles) {
  temp_dir dir;
  dir.write("SoB.dat", "k=3\n5\n");
  dir.write("riesel.dat", "k=5\n7\n+2\n");
  dir.write("qv5work.txt", "");
  // There is no -i here: with both -s and -r the program takes its input from the two fixed file
  // names, and it refuses the three options together.
  program_result r = run_program(QV_QUORVEL_BIN, {"-s", "-r", "-v"}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  std::string out = r.output;
  size_t sob = out.find("Read 1 term for 1 sequence from dat format file `SoB.dat'.");
  size_t riesel = out.find("Read 2 terms for 1 sequence from dat format file `riesel.dat'.");
  EXPECT_NE(sob, std::string::npos) << out;
  EXPECT_NE(riesel, std::string::npos) << out;
  // The offsets of the two messages show the order of reading, SoB.dat before riesel.dat.
  EXPECT_LT(sob, riesel);
  EXPECT_NE(out.find("Sieving standard form sequences k*2^n+/-1."), std::string::npos) << out;
}

TEST(Readers, ScalarPathSmokeRunWithoutNeon) {
  // cortex-r5f has no NEON: the ARM build must read its input on the scalar path (natively harmless).
  temp_dir dir;
  dir.write("qv5data.txt", "ABCD 3*2^$a-1 [100] // Sieved to 1000\n2\n4\nABCD 1*2^$a-1 [101]\n6\n");
  dir.write("qv5work.txt", "");
  // The -v matters: the code path line is looked for in verbose output, so without it the absence
  // of that line would prove nothing. QEMU_CPU selects the processor that qemu emulates.
  program_result r = run_program(QV_QUORVEL_BIN, {"-v", "-i", "qv5data.txt"}, dir.path(), {"QEMU_CPU=cortex-r5f"});
  EXPECT_EQ(r.exit_status, 0) << r.output;
  // An instruction that the emulated processor lacks would end the process by a signal rather than
  // by an exit status.
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.output.find("NEON code path"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Read 5 terms for 2 sequences from ABCD format file `qv5data.txt'."), std::string::npos)
      << r.output;
}
TEST(Readers, ScalarPathSievesWithoutNeon) {
  // A whole sieve run on the path chosen for a processor without NEON finds every smallest factor.
  const std::vector<term> terms = sieve_terms({4242, 3, 13, 6, 800, 400, [](uint32_t k) { return k % 4 == 3; }});
  const uint64_t p0 = 1000, p1 = 20000;
  std::vector<uint64_t> primes;
  // Setting the lowest bit makes the start odd, 1000 becoming 1001, so that steps of 2 pass over
  // the even numbers.
  for (uint64_t p = p0 | 1; p <= p1; p += 2)
    if (is_prime_u64(p)) primes.push_back(p);
  // The primes are tried in ascending order and the search for a term stops at its first divisor,
  // so each term gives at most one line, with its smallest factor in the range. A term without a
  // factor there gives none.
  std::vector<std::string> expected;
  for (const term &t : terms)
    for (uint64_t p : primes)
      if (divides(p, t)) {
        expected.push_back(factor_line(p, t));
        break;
      }
  // With nothing expected, a run that found nothing would pass the comparison.
  ASSERT_FALSE(expected.empty());
  temp_dir dir;
  dir.write("in.abcd", abcd(terms));
  // The run is given no -t. With child processes a term may be reported by a later prime than its
  // smallest factor, and the exact comparison below would no longer hold.
  program_result r = run_program(QV_QUORVEL_BIN, {"-q", "-i", "in.abcd", "-p", std::to_string(p0), "-P",
                                                  std::to_string(p1)}, dir.path(), {"QEMU_CPU=cortex-r5f"});
  ASSERT_EQ(r.exit_status, 0) << r.output;
  std::vector<std::string> found = lines_of(dir.read("factors.txt"));
  // The expected lines stand in the order of the terms, which the program's file need not follow,
  // so both lists are sorted as text. They stay vectors so that a line written twice still counts
  // as a difference.
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

TEST(Readers, ShippedExampleIsAValidSieveFile) {
  temp_dir dir;
  dir.write("qv5work.txt", "");
  // The program runs in the temporary directory, so the path must be valid from there. The message
  // repeats it exactly as given to -i.
  std::string example = fixture("../../examples/riesel12.abcd");
  program_result r = run_program(QV_QUORVEL_BIN, {"-i", example}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.output;
  // Both counts belong to the shipped file's present content, so a change to its terms or
  // sequences must be matched here.
  EXPECT_TRUE(has_screen_line(r.output, "Read 25436 terms for 12 sequences from ABCD format file `" + example + "'."))
      << r.output;
}
}  // namespace
