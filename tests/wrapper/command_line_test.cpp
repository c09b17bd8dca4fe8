// quorvel's command line judged before quorvel starts: refused when it would put the factors or the checkpoint
// elsewhere than factors.txt and checkpoint.txt or sieve no explicit range (work-file and Sobistrator modes), in every spelling quorvel takes
// (long forms, abbreviations, attached values, clusters, the file's first line only); the wrapper's option
// tables against quorvel's own usage text; and the real quorvel, started as the wrapper starts it, writing
// where the verdict says.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <string>

#include "common/run_program.h"
#include "quorvel/option_table.h"
#include "wrapper/command_line.h"

namespace {

struct line_case {
  const char *name;
  const char *content;  // of quorvel-command-line.txt; nullptr: no file
  const char *refusal;  // a part of the reason; nullptr: accepted
};

std::ostream &operator<<(std::ostream &os, const line_case &c) { return os << c.name; }

class CommandLine : public testing::TestWithParam<line_case> {};

TEST_P(CommandLine, Verdict) {
  const line_case &c = GetParam();
  temp_dir dir;
  if (c.content != nullptr) dir.write("quorvel-command-line.txt", c.content);
  std::string refusal = command_line_refusal(dir.file("quorvel-command-line.txt"));
  if (c.refusal == nullptr)
    EXPECT_EQ(refusal, "");
  else
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << "refusal: " << refusal;
}

const std::string long_line = "quorvel -i input.txt " + std::string(1100, ' ') + "-p 1000 -P 2000\n";

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLine,
    testing::Values(
        line_case{"plain_range", "quorvel -i input.txt -p 1000 -P 2000\n", nullptr},
        line_case{"options_that_move_nothing", "quorvel -i input.txt -p 25e9 -P 26e9 -S 60 -q -t 0 -D dups.txt\n",
                  nullptr},
        line_case{"long_forms_and_abbreviations", "quorvel --input=input.txt --pmin=1000 --pma 2000\n", nullptr},
        line_case{"attached_values_and_a_cluster", "quorvel -qvp1000 -P2000\n", nullptr},
        line_case{"factors_named_as_the_default", "quorvel -p 1000 -P 2000 -f factors.txt --factors=factors.txt\n",
                  nullptr},
        line_case{"crlf_and_tabs", "quorvel\t-p 1000\t-P 2000\r\n", nullptr},
        line_case{"only_the_first_line_counts", "quorvel -p 1000 -P 2000\n-u 7 -j\n", nullptr},
        // Faults that quorvel reports itself with status 1.
        line_case{"bad_range_left_to_quorvel", "quorvel -p 0 -P 2000\n", nullptr},
        line_case{"malformed_bound_left_to_quorvel", "quorvel -p 0 -P x\n", nullptr},
        line_case{"stray_word_left_to_quorvel", "quorvel -p 1000 -P 2000 extra\n", nullptr},

        line_case{"no_file", nullptr, "no command line"},
        line_case{"empty_file", "", "no command line"},
        line_case{"blank_line", " \t\r\n", "no command line"},
        line_case{"program_name_only", "quorvel\n", "no explicit range"},
        line_case{"both_zero", "quorvel -p 0x0 -P 0.0e5\n", "no explicit range"},
        line_case{"decimal_mantissa_pmin", "quorvel -i input.txt -p 0.5e4\n", nullptr},  // 5000, as quorvel reads it
        line_case{"only_pmax", "quorvel --pmax=2000\n", nullptr},  // the range start from the ABCD header
        line_case{"only_pmin_left_to_quorvel", "quorvel -i input.txt -p 1000\n", nullptr},
        // quorvel reads at most 1023 characters of the line: a range beyond them does not count.
        line_case{"range_beyond_the_line_limit", long_line.c_str(), "no explicit range"},
        line_case{"range_after_double_dash", "quorvel -- -p 1000 -P 2000\n", "no explicit range"},

        line_case{"factors_elsewhere", "quorvel -p 1000 -P 2000 -f x.txt\n", "`x.txt'"},
        line_case{"factors_attached", "quorvel -p 1000 -P 2000 -fx.txt\n", "`x.txt'"},
        line_case{"factors_in_a_cluster", "quorvel -p 1000 -P 2000 -qfx.txt\n", "`x.txt'"},
        line_case{"factors_abbreviated", "quorvel -p 1000 -P 2000 --fac=x.txt\n", "`x.txt'"},
        line_case{"factors_same_file_other_path", "quorvel -p 1000 -P 2000 -f ./factors.txt\n", "`./factors.txt'"},
        line_case{"last_factors_counts", "quorvel -p 1000 -P 2000 -f factors.txt -f y.txt\n", "`y.txt'"},
        line_case{"uid", "quorvel -p 1000 -P 2000 -u 7\n", "checkpoint-7.txt and factors-7.txt"},
        line_case{"uid_attached", "quorvel -u7 -p 1000 -P 2000\n", "checkpoint-7.txt"},
        line_case{"uid_empty", "quorvel -p 1000 -P 2000 --uid=\n", "checkpoint-.txt"},
        line_case{"uid_abbreviated", "quorvel -p 1000 -P 2000 --ui 7\n", "-u --uid"},
        line_case{"sobistrator", "quorvel -j -p 1000 -P 2000\n", "Sobistrator"},
        line_case{"sobistrator_abbreviated", "quorvel --sob -p 1000 -P 2000\n", "Sobistrator"},
        line_case{"help", "quorvel -p 1000 -P 2000 -h\n", "usage"},
        line_case{"help_abbreviated", "quorvel -p 1000 -P 2000 --he\n", "usage"},

        line_case{"unknown_option", "quorvel -p 1000 -P 2000 -y\n", "rejects the option `-y'"},
        line_case{"unknown_long_option", "quorvel -p 1000 -P 2000 --nope\n", "rejects the option `--nope'"},
        line_case{"ambiguous_abbreviation", "quorvel --p 1000 -P 2000\n", "rejects the option `--p'"},
        line_case{"missing_value", "quorvel -P 2000 -p\n", "rejects the option `-p'"},
        line_case{"value_for_a_flag", "quorvel -p 1000 -P 2000 --neon=1\n", "rejects the option `--neon=1'"}),
    [](const testing::TestParamInfo<line_case> &info) { return std::string(info.param.name); });

// The options that quorvel's usage text lists, as (short letter or 0, long name, takes an argument).
struct listed_option {
  char letter;
  std::string name;
  bool argument;
  bool operator<(const listed_option &o) const {
    return std::tie(letter, name, argument) < std::tie(o.letter, o.name, o.argument);
  }
  bool operator==(const listed_option &o) const { return !(*this < o) && !(o < *this); }
};

std::ostream &operator<<(std::ostream &os, const listed_option &o) {
  return os << (o.letter != 0 ? std::string("-") + o.letter + " " : "") << "--" << o.name
            << (o.argument ? " ARG" : "");
}

// If quorvel gains, loses or changes an option, the wrapper's copy of its tables must follow, or the two
// would read one command line differently.
TEST(QuorvelOptionTables, MatchQuorvelsUsage) {
  temp_dir dir;
  program_result r = run_program(QV_QUORVEL_BIN, {"-h"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.output;
  // " -f --factors FILE     Append ..." and "    --neon             Use ...".
  std::regex entry("^ (?:-(.)|  ) --([A-Za-z0-9-]+)(?: ([A-Z][A-Z0-9]*))?  ");
  std::set<listed_option> listed, tables;
  for (const std::string &line : lines_of(r.output)) {
    std::smatch m;
    if (std::regex_search(line, m, entry))
      listed.insert({m[1].matched ? m[1].str()[0] : '\0', m[2].str(), m[3].matched});
  }
  ASSERT_GT(listed.size(), 30u) << r.output;
  for (const struct option *o = quorvel_long_options; o->name != nullptr; o++) {
    bool has_letter = o->val < 256 && strchr(quorvel_short_options, o->val) != nullptr;
    tables.insert({has_letter ? static_cast<char>(o->val) : '\0', o->name, o->has_arg == required_argument});
  }
  EXPECT_EQ(tables, listed);
  // Every letter of the short options belongs to a listed option, with the same argument.
  for (const char *c = quorvel_short_options; *c != '\0'; c++) {
    if (*c == ':') continue;
    bool argument = c[1] == ':';
    bool found = false;
    for (const listed_option &o : listed) found = found || (o.letter == *c && o.argument == argument);
    EXPECT_TRUE(found) << "-" << *c;
  }
}

// quorvel itself, started without arguments in a directory holding its command-line file as the wrapper
// starts it: the files it writes are those the verdict expects.
struct run_case {
  const char *options;        // after "quorvel -i input.txt -p 1000 -P 300000"
  const char *factors_file;   // where quorvel writes its factors
};

TEST(QuorvelReadsTheCommandLine, AsTheVerdictSays) {
  const run_case cases[] = {
      {"", "factors.txt"},
      {" -qvS1 --factors=factors.txt", "factors.txt"},
      {" --fac=x.txt", "x.txt"},
      {" -qfx.txt", "x.txt"},
      {" -u7", "factors-7.txt"},
  };
  for (const run_case &c : cases) {
    SCOPED_TRACE(c.options);
    temp_dir dir;
    dir.write("input.txt", "ABCD 3*2^$a-1 [10]\n2\n4\n6\n8\n10\n12\n14\n16\n");
    dir.write("quorvel-command-line.txt", std::string("quorvel -i input.txt -p 1000 -P 300000") + c.options + "\n");
    bool accepted = command_line_refusal(dir.file("quorvel-command-line.txt")).empty();
    program_result r = run_program(QV_QUORVEL_BIN, {}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.output;
    EXPECT_TRUE(dir.exists(c.factors_file)) << r.output;
    EXPECT_EQ(accepted, std::string(c.factors_file) == "factors.txt");
    EXPECT_EQ(dir.exists("factors.txt"), accepted);
  }
}

}  // namespace
