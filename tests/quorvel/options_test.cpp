// The option parser in-process: the values that only later stages read (-p syntax, -H rounding, clamps,
// -A list, counters), and the checks that end the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/option_parser.h"
#include "quorvel/options.h"
#include "quorvel/sequences.h"
#include "support/settings.h"

namespace {
// Parses "quorvel" followed by args; returns parse_options' result.
int parse(std::vector<std::string> args) {
  // The parsed words start at index 1, after the program name. It also counts in the returned
  // index, so a call with four option words that are all consumed returns 5.
  args.insert(args.begin(), "quorvel");
  static std::vector<std::string> kept;  // the globals may point into the arguments
  // Assigning here drops the strings of the previous call, so any name an earlier parse stored in
  // a global must be checked before parse runs again.
  kept = args;
  std::vector<char *> argv;
  for (auto &a : kept) argv.push_back(a.data());
  // The terminating null matches what main receives; it is left out of the count because argc is
  // taken from kept.
  argv.push_back(nullptr);
  return parse_options(static_cast<int>(kept.size()), argv.data());
}
}  // namespace

TEST(ParseOptions, PminAndPmaxNumberSyntax) {
  // The mantissa follows C prefixes, so 010 is octal 8, and the part after e is a power of ten. A
  // bare e adds nothing, and a zero mantissa stays 0 however large the exponent.
  // 1844674407370955161e1 ends five below UINT64_MAX, the largest multiple of ten that fits.
  struct {
    const char *text;
    uint64_t value;
  } cases[] = {
      {"1e3", 1000},
      {"25e9", 25000000000ull},
      {"1E12", 1000000000000ull},
      {"5e", 5},
      {"0x10e2", 0x10e2},  // in hexadecimal the e is a digit
      {"010", 8},
      {"0e99999999999999999", 0},
      {"18446744073709551615", UINT64_MAX},
      {"1844674407370955161e1", 18446744073709551610ull},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(parse({"-p", c.text, "--pmax", c.text}), 5) << c.text;
    EXPECT_EQ(p_min, c.value) << c.text;
    EXPECT_EQ(p_max, c.value) << c.text;
  }
}

TEST(ParseOptions, HashtableIsAPowerOfTwoOfBytes) {
  // The text counts units of 1024 bytes: 3 gives 3072, rounded up to 4096, and 1025 passes 1048576
  // and so doubles to 2097152. 18014398509481984 is 2^54, whose product with 1024 would wrap to 0
  // even in 64 bits.
  struct {
    const char *text;
    uint32_t bytes;
  } cases[] = {
      {"0", 1024},
      {"1", 1024},
      {"3", 4096},
      {"1024", 1048576},
      {"1025", 2097152},
      {"2097151", 2147483648u},
      // Too large for 32 bits: saturated, never wrapped to a small size.
      {"4194304", 2147483648u},
      {"18014398509481984", 2147483648u},
      {"-1", 2147483648u},
  };
  for (const auto &c : cases) {
    parse({"-H", c.text});
    EXPECT_EQ(hashtable_size, c.bytes) << c.text;
  }
  // An absent -H leaves 0, which stays distinct from the 1024 that an explicit 0 gives.
  parse({});
  EXPECT_EQ(hashtable_size, 0u);
}

TEST(ParseOptions, ClampsAndFloors) {
  parse({"--scale-giant", "0.01", "--min-giant", "0"});
  EXPECT_DOUBLE_EQ(scale_giant_opt, 0.1);
  EXPECT_EQ(min_giant_opt, 1u);
  parse({"--scale-giant", "50", "--min-giant", "7"});
  EXPECT_DOUBLE_EQ(scale_giant_opt, 10.0);
  EXPECT_EQ(min_giant_opt, 7u);
  parse({"--scale-giant", "2.5"});
  EXPECT_DOUBLE_EQ(scale_giant_opt, 2.5);
  // Without options the defaults return, so each parse must reset what the one before it set.
  parse({});
  EXPECT_DOUBLE_EQ(scale_giant_opt, 1.1);
  EXPECT_EQ(min_giant_opt, 1u);
}

TEST(ParseOptions, UnsignedValuesAsOnThe32BitTarget) {
  // The last value saturates; cut to 32 bits it would have become 1215752191.
  parse({"-S", "0x3c", "-Q", "12", "--min-giant", "99999999999"});
  EXPECT_EQ(save_period, 60u);
  EXPECT_EQ(subseq_Q, 12u);
  EXPECT_EQ(min_giant_opt, UINT32_MAX);
  // Trailing text is tolerated for -Q, while -p ends the program on it.
  parse({"-Q", "8junk"});
  EXPECT_EQ(subseq_Q, 8u);
  parse({"-l", "99999999999", "-L", "0x20"});
  EXPECT_EQ(l1_cache_opt, 99999999999ull);
  EXPECT_EQ(l2_cache_opt, 32u);
}

TEST(ParseOptions, AffinityKeepsTheFirstEight) {
  std::vector<std::string> args;
  // Nine options compete for eight places, and the ninth must neither overwrite an entry nor raise
  // the count.
  for (int cpu = 1; cpu <= 9; cpu++) args.insert(args.end(), {"-A", std::to_string(cpu)});
  parse(args);
  EXPECT_EQ(affinity_opt, 8);
  for (int i = 0; i < 8; i++) EXPECT_EQ(child_affinity[i], i + 1);
}

TEST(ParseOptions, FlagsCountersAndNames) {
  // Of the 35 words, "stray" and "more" belong to no option, which leaves the index 33. Options
  // after "stray" still have to be parsed, and -h must not take "more" as its argument.
  int first = parse({"-zz", "-Z", "-qq", "-vvv", "stray", "-s", "-r", "-d", "-j", "-X", "-x", "-c", "--neon",
                     "--log-factors", "-f", "f.txt", "-u", "id", "-C", "c.bin", "-D", "dup.txt", "-t", "8", "-i",
                     "in.txt", "-B", "b", "-G", "g", "--ladder", "l", "-h", "more"});
  EXPECT_EQ(priority_opt, -1);
  EXPECT_EQ(quiet_opt, 2);
  EXPECT_EQ(verbose_opt, 3);
  EXPECT_TRUE(sierpinski_opt && riesel_opt && dual_opt && sobistrator_opt && skip_cubic_opt && no_lookup_opt &&
              cache_opt && cache_file_opt && log_factors_opt && factors_opt && help_opt);
  EXPECT_EQ(neon_opt, path_option::vector);
  EXPECT_EQ(num_children, 8);
  EXPECT_STREQ(factors_file_name, "f.txt");
  EXPECT_STREQ(uid_opt, "id");
  EXPECT_STREQ(cache_file_name, "c.bin");
  EXPECT_STREQ(duplicates_file_name, "dup.txt");
  EXPECT_STREQ(input_file_name, "in.txt");
  EXPECT_STREQ(baby_method_opt, "b");
  EXPECT_STREQ(giant_method_opt, "g");
  EXPECT_STREQ(ladder_method_opt, "l");
  // The words that are not options are moved behind them.
  ASSERT_EQ(first, 33);
  // The later of two contradicting flags wins.
  EXPECT_EQ(parse({"--neon", "--no-neon"}), 3);
  EXPECT_EQ(neon_opt, path_option::scalar);
  EXPECT_FALSE(sierpinski_opt || dual_opt || factors_opt || help_opt);
  EXPECT_STREQ(cache_file_name, "qv5cache.bin");
}

TEST(ParseOptions, RejectedOptionsReturnMinusOne) {
  // In order: an unknown short option, an unknown long one, a missing argument in both forms, and
  // an argument given to a flag that takes none.
  for (std::vector<std::string> args : {std::vector<std::string>{"-y"}, {"--nope"}, {"-i"}, {"--pmin"}, {"--help=1"}}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse(args), -1) << args[0];
    testing::internal::GetCapturedStdout();
  }
}

// Here the options are known but their values are not acceptable, which exits with status 1
// instead of returning -1. The empty pattern accepts any message.
TEST(ParseOptionsDeathTest, BadValuesEndTheProgram) {
  EXPECT_EXIT(parse({"-p", "12x"}), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(parse({"--threads", "9"}), testing::ExitedWithCode(1), "");
  // A nan compares false with both limits, so clamping by comparison alone would let it through.
  EXPECT_EXIT(parse({"--scale-giant", "nan"}), testing::ExitedWithCode(1), "");
}
