// The banner and usage text of -h (with the build line of -v), and that -h leaves the working directory alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/run_program.h"

namespace {
// Compared byte for byte, with its line end, so a new version number or wording in the program has
// to be changed here too.
const std::string banner = "quorvel 1.8.11 -- A sieve for multiple sequences k*b^n+/-1 or b^n+/-k.\n";

// Kept exactly as the program prints it, down to its uneven quotes and spacing; adding or
// rewording an option means editing this text in step. The pieces are joined by the compiler into
// one string, so each needs its own line end.
const std::string usage =
    "Usage: quorvel [OPTION ...]\n"
    " -s --sierpinski       Sieve sequences k*2^n+1 in dat format file 'SoB.dat'\n"
    " -r --riesel           Sieve sequences k*2^n-1 in dat format file 'riesel.dat'\n"
    " -i --input FILE       Read sieve from FILE instead of `qv5data.txt'.\n"
    "                         Instead of `SoB.dat',`riesel.dat' when used with -s,-r.\n"
    " -p --pmin P0          Sieve for factors p in the range P0 <= p <= P1 instead\n"
    " -P --pmax P1           of reading ranges from work file `qv5work.txt'.\n"
    " -f --factors FILE     Append found factors to FILE instead of factors.txt.\n"
    " -u --uid STRING       Append -STRING to base of per-process file names.\n"
    " -c --cache            Save Legendre symbol tables to `qv5cache.bin'.\n"
    " -C --cache-file FILE  Load (or save) Legendre symbol tables from (or to) FILE.\n"
    "    --neon             Use NEON vector optimisations. (Default if supported).\n"
    "    --no-neon          Don't use NEON vector optimisations.\n"
    " -t --threads NUM      Start NUM child threads. (Default 0).\n"
    " -l --L1-cache SIZE    Assume L1 data cache is SIZE Kb.\n"
    " -L --L2-cache SIZE    Assume L2 cache is SIZE Kb.\n"
    " -B --baby METHOD      Use METHOD for baby step mulmods.\n"
    " -G --giant METHOD     Use METHOD for giant step mulmods.\n"
    "    --ladder METHOD    Use METHOD for ladder mulmods.\n"
    " -H --hashtable SIZE   Force use of a SIZE Kb hashtable.\n"
    " -Q --subseq Q         Force sieving k*b^n+c as subsequences (k*b^d)*(b^Q)^m+c.\n"
    "    --scale-giant X    Scale the number of giant steps by X (default 1.10).\n"
    "    --min-giant NUM    Always perform at least NUM giant steps (default 1).\n"
    " -D --duplicates FILE  Append duplicate factors to FILE.\n"
    "    --log-factors      Record each new factor (with date found) in the log file.\n"
    " -S --save TIME        Write checkpoint every TIME seconds. (default 300).\n"
    " -z --lower-priority   Run at low priority. (-zz lower).\n"
    " -Z --raise-priority   Run at high priority. (-ZZ higher).\n"
    " -A --affinity N       Set affinity to CPU number N.\n"
    " -j --sobistrator      Run in Sobistrator compatibility mode.\n"
    " -X --skip-cubic       Skip cubic and higher power residue tests.\n"
    " -x --no-lookup        Don't pre-compute Legendre symbol lookup tables.\n"
    " -d --dual             Sieve b^n+/-k instead of k*b^n+/-1.\n"
    " -q --quiet            Don't print found factors.\n"
    " -v --verbose          Print some extra messages. -vv prints more.\n"
    " -h --help             Print this help.\n"
    "\n"
    "Without arguments (normal usage), read sieve from `qv5data.txt', read ranges\n"
    "A,B from `qv5work.txt', sieve for factors p in the range A*10^9 <= p <= B*10^9.\n";

// Lists names only, not contents: the tests use it to see that no file was added or removed. The
// sort is needed because directory_iterator has no set order.
std::vector<std::string> files_in(const temp_dir &dir) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

TEST(Usage, HelpPrintsBannerAndUsageAndTouchesNoFile) {
  temp_dir dir;
  // Both files carry names quorvel reads by default, and 12x is not a number. Help has to come out
  // unchanged with them lying there.
  dir.write("qv5data.txt", "ABCD 3*2^$a-1 [10]\n2\n");
  dir.write("quorvel-command-line.txt", "quorvel -p 12x\n");
  for (const char *option : {"-h", "--help"}) {
    // A further option follows the help option, and it must neither start a sieve nor add to the
    // output.
    program_result r = run_program(QV_QUORVEL_BIN, {option, "-p", "1e9"}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << option;
    EXPECT_EQ(r.output, banner + usage) << option;
  }
  // The full list is compared, so a log, checkpoint or factors file left by either run would fail
  // the test.
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"quorvel-command-line.txt", "qv5data.txt"}));
}

TEST(Usage, VerboseAnywhereAddsTheBuildLine) {
  temp_dir dir;
  // The date and compiler version change from build to build, so only their shape is fixed.
  // regex_match has to cover the whole line, which is why the pattern ends in .* for whatever
  // follows the version.
  const std::regex build_line("Built on [0-9]{4}-[0-9]{2}-[0-9]{2} with GCC [0-9]+\\.[0-9]+.*");
  // Verbose is tried before and after help: the second order fails if the program prints its help
  // as soon as it meets -h, before reading the rest.
  for (const auto &args : {std::vector<std::string>{"-v", "-h"}, std::vector<std::string>{"-h", "--verbose"}}) {
    program_result r = run_program(QV_QUORVEL_BIN, args, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    auto lines = lines_of(r.output);
    // Fatal, because the lines are indexed right below.
    ASSERT_GE(lines.size(), 3u) << r.output;
    EXPECT_EQ(lines[0] + "\n", banner);
    EXPECT_TRUE(std::regex_match(lines[1], build_line)) << lines[1];
    // Skips the banner, the build line and the 1 character of its line end; for a build line of 40
    // characters the usage starts 41 after the banner. Everything from there on must be the usage,
    // with nothing after it.
    EXPECT_EQ(r.output.substr(banner.size() + lines[1].size() + 1), usage);
  }
  EXPECT_TRUE(files_in(dir).empty());
}


// quorvel-tool: -h with any command, or none, prints the banner and the one usage text and touches no file;
// no command or an unknown one prints it too and fails.
TEST(Usage, ToolHelpPrintsTheSameUsageForEveryCommandAndTouchesNoFile) {
  temp_dir dir;
  dir.write("terms.abcd", "ABCD 3*2^$a-1 [10]\n2\n");
  // This run's output is the reference for all the later ones, so only its first two lines are
  // spelled out here and the rest of the text can change freely.
  program_result help = run_program(QV_TOOL_BIN, {"-h"}, dir.path());
  EXPECT_EQ(help.exit_status, 0);
  std::vector<std::string> lines = lines_of(help.output);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "quorvel-tool 1.8.11 -- Between sieves: check, compare, reduce, start and split.");
  EXPECT_EQ(lines[1], "Usage: quorvel-tool COMMAND [OPTION ...] [FILE ...]");
  for (const char *command : {"reduce", "new", "split"}) {
    // The options before --help name a real input and an output, so a command that began its work
    // before seeing --help could leave a file named out, which the last check would catch.
    program_result r = run_program(QV_TOOL_BIN, {command, "-i", "terms.abcd", "-o", "out", "--help"}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << command;
    EXPECT_EQ(r.output, help.output) << command;
  }
  program_result none = run_program(QV_TOOL_BIN, {}, dir.path());
  // The text is the same as for -h and only the exit status differs, so a script that forgot the
  // command sees a failure.
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_EQ(none.output, help.output);
  program_result unknown = run_program(QV_TOOL_BIN, {"sieve"}, dir.path());
  EXPECT_EQ(unknown.exit_status, 1);
  // The message comes first and the complete help follows it, in one output.
  EXPECT_EQ(unknown.output, "Unknown command `sieve'.\n" + help.output);
  // Checked once at the end, which covers every run above, the failing ones included.
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"terms.abcd"}));
}
