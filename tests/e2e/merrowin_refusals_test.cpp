// merrowin's refusals: every bad option value, bad term file, known-factors file, range, work file and
// checkpoint ends with its message (on the screen and in the log), exit status 1, and leaves the factors
// file, the ABC output file and the checkpoint as they were, and no file named by a cut name. Under the sanitizers this also runs the readers
// on every malformed input.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "e2e/screen_lines.h"

namespace {

// Both lists, n = 10..19, base 2, sieved to 1000.
std::string good_sieve() {
  // The header puts n in $a, the base in $b and the sign in $c, so every term line carries three
  // numbers. Its "Sieved to 1000" supplies the lower end of the range: rows that give only -P rest
  // on it, and 1000 lies above the largest n, 19, so the range check does not fire ahead of the
  // refusal a row is after.
  std::string s = "ABC $a*$b^$a$c // Sieved to 1000\n";
  // Each n gives two lines, one for each sign, so both lists get ten terms. That stays clear of
  // the minimum of 4 terms per list, which the row three_terms runs into with a file of its own.
  for (int n = 10; n < 20; n++) s += std::to_string(n) + " 2 1\n" + std::to_string(n) + " 2 -1\n";
  return s;
}

// One row of the table: what merrowin is given and the single message it must end with. The test
// adds the rest (the good sieve, the existing output files and the -o option), so a row states
// only what makes it fail.
struct refusal {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as googletest demands of parameter names.
  const char *name;
  std::vector<std::string> args;
  std::map<std::string, std::string> files;  // besides the good sieve.txt (an entry replaces it)
  // The wording also steers the test: a message containing ": argument " is looked for on the
  // screen only, any other one in merrowin.log as well.
  std::string message;                       // the screen line, "ERROR: " included
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// refusal. A failure then shows the row's name; without it googletest would print the bytes of the
// struct.
std::ostream &operator<<(std::ostream &os, const refusal &r) { return os << r.name; }

// The table is a local static, built at the first call and alive until the program ends, so the
// returned reference stays valid.
const std::vector<refusal> &refusals() {
  static const std::vector<refusal> table = {
      // Numbers: the long form while the parser's last long option (the first entry, pmin, until one is
      // used) is the failing one.
      {"p_malformed", {"-p", "12x", "-P", "1e6"}, {}, "ERROR: --pmin 12x: argument is malformed."},
      {"p_exponent_malformed", {"-p", "1e2x", "-P", "1e6"}, {}, "ERROR: --pmin 1e2x: argument is malformed."},
      {"p_overflow", {"-p", "99999999999999999999", "-P", "1e6"}, {}, "ERROR: --pmin 99999999999999999999: argument is out of range."},
      {"P_times_ten_overflows", {"-P", "2e19"}, {}, "ERROR: -P 2e19: argument is out of range."},
      {"P_after_long_option", {"--pmin", "2000", "-P", "1x"}, {}, "ERROR: -P 1x: argument is malformed."},
      {"n_beyond_32_bits", {"-n", "1e10", "-P", "1e6"}, {}, "ERROR: -n 1e10: argument is out of range."},
      {"N_long_beyond_32_bits", {"--nmax", "4294967296", "-P", "1e6"}, {}, "ERROR: --nmax 4294967296: argument is out of range."},
      {"p_not_whole", {"-p", "1.5e0", "-P", "1e6"}, {}, "ERROR: --pmin 1.5e0: argument is malformed."},
      {"N_not_whole", {"-N", "1.2345e3", "-P", "1e6"}, {}, "ERROR: -N 1.2345e3: argument is malformed."},
      {"save_malformed", {"-s", "abc", "-P", "1e6"}, {}, "ERROR: -s abc: argument is malformed."},
      {"save_long_malformed", {"--save", "5m", "-P", "1e6"}, {}, "ERROR: --save 5m: argument is malformed."},
      // Minutes: beyond 71582788 the period in seconds would wrap.
      {"save_too_long", {"-s", "71582789", "-P", "1e6"}, {}, "ERROR: -s 71582789: argument is out of range."},
      {"base_one", {"-b", "1", "-P", "1e6"}, {}, "ERROR: -b 1: argument is out of range."},
      {"unhandled_argument", {"-P", "1e6", "extra"}, {}, "ERROR: Unhandled argument extra."},
      {"n_range_empty", {"-n", "10", "-N", "10", "-P", "1e6"}, {}, "ERROR: -n --nmin N0 and -N --nmax N1 must satisfy N0 < N1."},
      // Term files.
      {"empty_file", {"-P", "1e6"}, {{"sieve.txt", ""}}, "ERROR: Line 0: Invalid ABC header in input file `sieve.txt'."},
      {"not_abc", {"-P", "1e6"}, {{"sieve.txt", "ABCD 3*2^$a+1 [10]\n1\n"}}, "ERROR: Line 1: Invalid ABC header in input file `sieve.txt'."},
      {"wrong_letters", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*$b^$a$d\n10 2 1\n"}}, "ERROR: Line 1: Wrong ABC format in input file `sieve.txt'."},
      {"wrong_fixed_letters", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$b+1\n10\n"}}, "ERROR: Line 1: Wrong ABC format in input file `sieve.txt'."},
      {"wrong_line_sign_letters", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a$c\n10 1\n"}}, "ERROR: Line 1: Wrong ABC format in input file `sieve.txt'."},
      {"malformed_general_line", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*$b^$a$c\n10 2 1\n11 2\n"}}, "ERROR: Line 3: Malformed line in input file `sieve.txt'."},
      {"malformed_fixed_line", {"-P", "1e6"}, {{"sieve.txt", "# remark\nABC $a*2^$a+1\n10\nx\n"}}, "ERROR: Line 4: Malformed line in input file `sieve.txt'."},
      {"malformed_line_sign_line", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a$b\n10 1\n11\n"}}, "ERROR: Line 3: Malformed line in input file `sieve.txt'."},
      {"n_too_small", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*$b^$a$c\n1 2 1\n"}}, "ERROR: Line 2: n too small in n*b^n+c in input file `sieve.txt'."},
      {"b_too_small", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*$b^$a$c\n10 1 1\n"}}, "ERROR: Line 2: b too small in n*b^n+c in input file `sieve.txt'."},
      {"fixed_b_too_small", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*1^$a-1\n10\n"}}, "ERROR: Line 1: b too small in n*b^n+c in input file `sieve.txt'."},
      {"c_not_unit", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*$b^$a$c\n10 2 1\n11 2 3\n"}}, "ERROR: Line 3: |c| != 1 in n*b^n+c in input file `sieve.txt'."},
      {"fixed_c_not_unit", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a+2\n10\n"}}, "ERROR: Line 1: |c| != 1 in n*b^n+c in input file `sieve.txt'."},
      {"line_c_not_unit", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a$b\n10 0\n"}}, "ERROR: Line 2: |c| != 1 in n*b^n+c in input file `sieve.txt'."},
      {"mismatched_base", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*$b^$a$c\n10 2 1\n11 3 1\n"}}, "ERROR: Line 3: mismatched b in n*b^n+c in input file `sieve.txt'."},
      {"missing_input", {"-P", "1e6", "-i", "none.txt"}, {}, "ERROR: Failed to open input file `none.txt'."},
      {"directory_input", {"-P", "1e6", "-i", "."}, {}, "ERROR: Line 0: Read error in input file `.'."},
      {"empty_sieve_after_C", {"-P", "1e6", "-C"}, {{"sieve.txt", "ABC $a*2^$a-1\n10\n11\n12\n13\n"}}, "ERROR: Empty sieve."},
      {"empty_sieve_other_base", {"-P", "1e6", "-b", "5"}, {{"sieve.txt", "ABC $a*3^$a-1\n10\n11\n12\n13\n"}}, "ERROR: Empty sieve."},
      {"three_terms", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a+1\n10\n11\n12\n"}}, "ERROR: Sieve contains 3 `+1' terms, at least 4 are needed."},
      {"duplicate", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a$b\n10 -1\n11 -1\n12 -1\n11 -1\n"}}, "ERROR: Duplicate term in input: 11*2^11-1"},
      // Numbers that do not fit their field, and n below 2, on any line of every form: read as sscanf reads
      // them, each would be another term (-5 as 4294967291, 4294967296 as 0, 4294967299 as 3, 4294967297
      // as 1), and the pieces of a line longer than the line buffer two terms.
      {"n_negative", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*$b^$a$c\n-5 2 1\n"}}, "ERROR: Line 2: n too small in n*b^n+c in input file `sieve.txt'."},
      {"n_beyond_32_bits_first_line", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*$b^$a$c\n4294967296 2 1\n"}}, "ERROR: Line 2: n too large in n*b^n+c in input file `sieve.txt'."},
      {"n_beyond_32_bits_later_line", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*$b^$a$c\n10 2 1\n4294967306 2 1\n"}}, "ERROR: Line 3: n too large in n*b^n+c in input file `sieve.txt'."},
      {"n_too_small_later_line", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*$b^$a$c\n10 2 1\n1 2 -1\n"}}, "ERROR: Line 3: n too small in n*b^n+c in input file `sieve.txt'."},
      {"n_zero_fixed_sign", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a+1\n10\n0\n"}}, "ERROR: Line 3: n too small in n*b^n+c in input file `sieve.txt'."},
      {"n_negative_fixed_sign", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a-1\n-5\n"}}, "ERROR: Line 2: n too small in n*b^n+c in input file `sieve.txt'."},
      {"n_beyond_32_bits_fixed_sign", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a-1\n10\n4294967296\n"}}, "ERROR: Line 3: n too large in n*b^n+c in input file `sieve.txt'."},
      {"n_one_line_sign", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a$b\n10 1\n1 -1\n"}}, "ERROR: Line 3: n too small in n*b^n+c in input file `sieve.txt'."},
      {"n_beyond_32_bits_line_sign", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a$b\n4294967296 +1\n"}}, "ERROR: Line 2: n too large in n*b^n+c in input file `sieve.txt'."},
      {"b_beyond_32_bits", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*$b^$a$c\n10 4294967299 1\n"}}, "ERROR: Line 2: b too large in n*b^n+c in input file `sieve.txt'."},
      {"b_beyond_32_bits_later_line", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*$b^$a$c\n10 3 1\n11 4294967299 1\n"}}, "ERROR: Line 3: b too large in n*b^n+c in input file `sieve.txt'."},
      {"fixed_b_beyond_32_bits", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*4294967299^$a+1\n10\n"}}, "ERROR: Line 1: b too large in n*b^n+c in input file `sieve.txt'."},
      {"line_sign_b_beyond_32_bits", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*4294967299^$a$b\n10 1\n"}}, "ERROR: Line 1: b too large in n*b^n+c in input file `sieve.txt'."},
      {"fixed_b_negative", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*-3^$a+1\n10\n"}}, "ERROR: Line 1: b too small in n*b^n+c in input file `sieve.txt'."},
      {"c_wraps_to_one", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*$b^$a$c\n10 2 4294967297\n"}}, "ERROR: Line 2: |c| != 1 in n*b^n+c in input file `sieve.txt'."},
      {"line_sign_c_wraps_to_minus_one", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a$b\n10 -4294967297\n"}}, "ERROR: Line 2: |c| != 1 in n*b^n+c in input file `sieve.txt'."},
      {"fixed_c_wraps_to_one", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a+4294967297\n10\n"}}, "ERROR: Line 1: |c| != 1 in n*b^n+c in input file `sieve.txt'."},
      {"text_after_the_numbers", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*$b^$a$c\n10 2 1x\n"}}, "ERROR: Line 2: Malformed line in input file `sieve.txt'."},
      {"line_longer_than_the_buffer", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a+1\n10\n12" + std::string(300, ' ') + "11\n"}}, "ERROR: Line 3: Line longer than 255 characters in input file `sieve.txt'."},
      {"header_longer_than_the_buffer", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a+1 // " + std::string(300, 'x') + " Sieved to 1000\n10\n"}}, "ERROR: Line 1: Line longer than 255 characters in input file `sieve.txt'."},
      {"depth_beyond_64_bits", {"-P", "1e6"}, {{"sieve.txt", "ABC $a*2^$a+1 // Sieved to 99999999999999999999\n10\n"}}, "ERROR: Line 1: Sieved to value too large in input file `sieve.txt'."},
      // Known factors: 10*2^10+1 = 10241 is 10 mod 13.
      {"known_factor_does_not_divide", {"-P", "1e6", "-k", "known.txt"}, {{"known.txt", "13 | 10*2^10+1\n"}}, "ERROR: Factor does not divide: 13 | 10*2^10+1"},
      {"known_factor_multisieve_does_not_divide", {"-P", "1e6", "-k", "known.txt"}, {{"known.txt", "(10*2^10+1)%13\n"}}, "ERROR: Factor does not divide: (10*2^10+1)%13"},
      {"missing_known_factors", {"-P", "1e6", "-k", "none.txt"}, {}, "ERROR: Failed to open input file `none.txt'."},
      // Ranges: every p must exceed every n and the base, and stay below 2^56. What -p and -P alone get
      // wrong is refused before the file is read, with the bound known then (the base is at least 2).
      {"p_not_above_n", {"-p", "19", "-P", "1e6"}, {}, "ERROR: Sieve range P0 <= p <= P1 must be in 19 < P0 < P1 < 2^56. P0=19 is not above the largest n, 19."},
      {"no_p_min", {"-P", "1e12"}, {{"sieve.txt", "ABC $a*2^$a+1\n10\n11\n12\n13\n"}}, "ERROR: Sieve range P0 <= p <= P1 must be in 13 < P0 < P1 < 2^56. P0 is not given."},
      {"p_max_2p56", {"-P", "72057594037927936"}, {}, "ERROR: Sieve range P0 <= p <= P1 must be in 2 < P0 < P1 < 2^56. P1=72057594037927936 is not below 2^56."},
      {"p_max_not_above_p_min", {"-p", "5000", "-P", "5000"}, {}, "ERROR: Sieve range P0 <= p <= P1 must be in 2 < P0 < P1 < 2^56. P0=5000 is not below P1=5000."},
      {"base_not_below_p", {"-p", "100", "-P", "1e6"}, {{"sieve.txt", "ABC $a*1000^$a+1\n10\n11\n12\n13\n"}}, "ERROR: Sieve range P0 <= p <= P1 must be in 1000 < P0 < P1 < 2^56. P0=100 is not above the base, 1000."},
      // Work files.
      {"work_missing", {}, {}, "ERROR: Failed to open input file `work.txt'."},
      {"work_one_number", {}, {{"work.txt", "10\n"}}, "ERROR: Malformed first line in `work.txt'."},
      {"work_no_number", {}, {{"work.txt", "ten twenty\n"}}, "ERROR: Malformed first line in `work.txt'."},
      {"work_bad_range", {}, {{"work.txt", "20,10\n"}}, "ERROR: Bad range 20,10 in `work.txt'."},
      {"work_too_high", {}, {{"work.txt", "18446744074,18446744075\n"}}, "ERROR: Range end 18446744075 too high in `work.txt'."},
      {"work_range_below_terms", {"-w", "w.txt"}, {{"w.txt", "0 1\n"}}, "ERROR: Sieve range P0 <= p <= P1 must be in 19 < P0 < P1 < 2^56. P0=0 is not above the largest n, 19."},
      // A factor line that cannot be written (the full device fails at the flush) stops the run before its
      // term is removed.
      {"factor_write_fails", {"-P", "1e6", "-f", "/dev/full"}, {}, "ERROR: Could not write to factors file `/dev/full'."},
      // File names longer than the 511 characters a resolved name may have are not cut short.
      {"factors_name_too_long", {"-P", "1e6", "-f", std::string(600, 'f')}, {}, "ERROR: File name longer than 511 characters: `" + std::string(64, 'f') + "...'."},
      {"input_name_too_long", {"-P", "1e6", "-i", std::string(512, 'i')}, {}, "ERROR: File name longer than 511 characters: `" + std::string(64, 'i') + "...'."},
      // Checkpoints.
      {"checkpoint_empty", {"-P", "1e6"}, {{"checkpoint.txt", ""}}, "ERROR: Cannot read checkpoint from `checkpoint.txt'."},
      {"checkpoint_garbage", {"-P", "1e6"}, {{"checkpoint.txt", "p=5\n"}}, "ERROR: Cannot read checkpoint from `checkpoint.txt'."},
  };
  return table;
}

// Holds no state; it only ties the row type to TEST_P. All files of a case are made in the test
// body, in a directory of its own.
class MerrowinRefusal : public testing::TestWithParam<refusal> {};

// Puts recognisable output files in place, lets the row add or replace files, runs merrowin once,
// and then checks three things: the status, the message, and that the directory holds what it held
// before. Since each row must end in a refusal, none of them may reach the point where an output
// is rewritten.
TEST_P(MerrowinRefusal, EndsWithItsMessageAndTouchesNoOutput) {
  const refusal &c = GetParam();
  temp_dir dir;
  dir.write("sieve.txt", good_sieve());
  // Only a marker, not a true factor (1*2^1+1 is 3), and its n is not in the good sieve.
  // Appending, truncating or rewriting would all change the text compared below.
  dir.write("factors.txt", "1000003 | 1*2^1+1\n");
  // The term n = 5 is not in the good sieve, whose n start at 10, so an output file written from
  // that sieve could not look the same by chance.
  dir.write("out.txt", "ABC $a*2^$a+1\n5\n");
  // Must follow the writes above, or the good sieve would overwrite the row's own sieve.txt.
  for (const auto &[name, text] : c.files) dir.write(name, text);
  // Taken after the row's files are written, so that a checkpoint the row supplies is the expected
  // state. "(none)" keeps a missing file apart from an empty one, which checkpoint_empty uses, so
  // that creating a checkpoint counts as a change too.
  std::string checkpoint_before = dir.exists("checkpoint.txt") ? dir.read("checkpoint.txt") : "(none)";

  // A copy, as the row belongs to the shared constant table.
  std::vector<std::string> args = c.args;
  // Makes the out.txt written above the run's output file; without this option its staying
  // unchanged would prove little. It goes after the row's own arguments, so those keep their order
  // and their place at the front.
  args.insert(args.end(), {"-o", "out.txt"});
  program_result r = run_program(QV_MERROWIN_BIN, args, dir.path());
  // Status 1 is common to all refusals, so it cannot tell whether the run failed for the row's
  // reason; the message check that follows does that.
  EXPECT_EQ(r.exit_status, 1) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, c.message)) << r.output;
  // Argument errors come before the log file is named: they reach only the screen.
  if (c.message.find(": argument ") == std::string::npos) {
    // A substring search, so anything else on the log line does not matter. "Unhandled argument
    // extra." does reach this check: its "argument" does not directly follow a colon and a blank.
    EXPECT_NE(dir.read("merrowin.log").find(c.message), std::string::npos);
  }
  // Also holds for the rows that name another factors file with -f: the one in the directory must
  // not be used instead.
  EXPECT_EQ(dir.read("factors.txt"), "1000003 | 1*2^1+1\n");
  EXPECT_EQ(dir.read("out.txt"), "ABC $a*2^$a+1\n5\n");
  EXPECT_EQ(dir.exists("checkpoint.txt") ? dir.read("checkpoint.txt") : "(none)", checkpoint_before);
  // The rows with over-long names pass 512 and 600 characters, so a name merely trimmed to the 511
  // limit would still be caught by the bound of 200, which the ordinary names here are far below.
  // The extension check catches a temporary file that was never renamed or removed.
  for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
    // The path converts to std::string implicitly because its native string type is std::string on
    // POSIX systems.
    std::string name = entry.path().filename();
    EXPECT_TRUE(name.size() < 200 && entry.path().extension() != ".tmp") << name;  // nothing cut or left
  }
  // stderr.txt is where the BOINC library sends the standard error stream, and boinc_finish
  // announces itself there. A refusal must end without that call.
  EXPECT_EQ(dir.read("stderr.txt").find("called boinc_finish"), std::string::npos);
}

// Makes one test per row, such as
// Cases/MerrowinRefusal.EndsWithItsMessageAndTouchesNoOutput/base_one. Without the naming function
// the rows would be numbered, and a row inserted in the middle would rename all that follow.
INSTANTIATE_TEST_SUITE_P(Cases, MerrowinRefusal, testing::ValuesIn(refusals()),
                         [](const testing::TestParamInfo<refusal> &info) { return std::string(info.param.name); });

// Not a row of the table, because this message has no "ERROR: " in front and the point here is
// what is absent from the screen.
TEST(MerrowinOptions, RejectedOptionEndsBeforeTheBanner) {
  temp_dir dir;
  program_result r = run_program(QV_MERROWIN_BIN, {"-x"}, dir.path());
  EXPECT_EQ(r.exit_status, 1);
  // The version macro must be a string literal, since it is joined to the text before it at
  // compile time. Searching for name and version together matches the banner and not a mere
  // mention of the program.
  EXPECT_EQ(r.output.find("merrowin " QV_MERROWIN_VERSION), std::string::npos) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "Unrecognised option `-x'.")) << r.output;
}

// Compares chosen lines by their position, so an option added to or removed from the usage text
// moves the indexes of the lines after it, and these have to be adjusted with it.
TEST(MerrowinOptions, HelpPrintsBannerBuildLineAndUsage) {
  temp_dir dir;
  program_result r = run_program(QV_MERROWIN_BIN, {"-v", "-h"}, dir.path());
  EXPECT_EQ(r.exit_status, 0);
  std::vector<std::string> lines = lines_of(r.output);
  // ASSERT, not EXPECT: the checks below read up to lines[29], which would be outside the vector
  // if the output were shorter.
  ASSERT_GE(lines.size(), 30u) << r.output;
  EXPECT_EQ(lines[0], "merrowin " QV_MERROWIN_VERSION " -- A sieve for Generalised Cullen/Woodall numbers n*b^n+/-1.");
  // Only the start is compared, as the rest of the line depends on the build.
  EXPECT_EQ(lines[1].rfind("Built on ", 0), 0u);
  EXPECT_EQ(lines[2], "Usage: merrowin [OPTION ...]");
  EXPECT_EQ(lines[5], " -i --input FILE       Read sieve from ABC format FILE (default `sieve.txt').");
  EXPECT_EQ(lines[16], " -s --save TIME        Save output/checkpoint every TIME minutes (default 0).");
  EXPECT_EQ(lines[28], " -h --help             Print this help.");
  EXPECT_EQ(lines[29], "");
  // The program takes --novfp but keeps it out of its usage text; the manual page test relies on
  // the same and lists it as unlisted.
  EXPECT_EQ(r.output.find("novfp"), std::string::npos);
}

// Accepted numbers show in the warning about the header's value (the run then ends at the missing work file).
TEST(MerrowinOptions, NumbersInEveryBaseAndWithExponents) {
  // A leading 0x means hexadecimal and a leading 0 octal: 010000 is 8^4 = 4096. The exponent is
  // read the same way, so 1e0x2 is 1*10^2 = 100. A fraction is accepted when the exponent makes it
  // whole, as in 2.25e3 = 2250; the table above has the refused counterparts 1.5e0 and 1.2345e3,
  // which is 1234.5.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"3e9", "3000000000"}, {"0x1000", "4096"}, {"010000", "4096"}, {"2E3", "2000"}, {"5e0", "5"}, {"1e0x2", "100"},
      {"1.5e9", "1500000000"}, {"2.25e3", "2250"}};
  for (const auto &[text, value] : cases) {
    SCOPED_TRACE(text);
    temp_dir dir;
    dir.write("sieve.txt", good_sieve());
    // With no -P the run turns to work.txt, which is not there, so it fails whatever the number;
    // the exit status is therefore left unchecked. This also lets 5 be used, although it is below
    // the n of the sieve.
    program_result r = run_program(QV_MERROWIN_BIN, {"-p", text, "-q"}, dir.path());
    // The warning prints the parsed value in decimal, which is what makes the parser's result
    // visible. It names --pmin although the short -p was given, and its 1000 comes from the header
    // of the good sieve.
    EXPECT_TRUE(has_screen_line(r.output, "WARNING: --pmin=" + value + " from command line overrides pmin=1000 from `sieve.txt'"))
        << r.output;
  }
}

}  // namespace
