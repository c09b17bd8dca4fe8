// The task's result file: quorvel's factors with CR LF line endings, "no factors" without a factors file,
// and every failure to write it whole reported as an error rather than as a finished task.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "common/run_program.h"
#include "wrapper/result_file.h"

namespace {

struct conversion_case {
  const char *name;
  std::string source, converted;
};

std::ostream &operator<<(std::ostream &os, const conversion_case &c) { return os << c.name; }

class ConvertLineEndings : public testing::TestWithParam<conversion_case> {};

TEST_P(ConvertLineEndings, EveryNonEmptyLineEndsInCrLf) {
  temp_dir dir;
  dir.write("factors.txt", GetParam().source);
  ASSERT_TRUE(convert_line_endings(dir.file("factors.txt"), dir.file("factors.txt.dos")));
  EXPECT_EQ(dir.read("factors.txt.dos"), GetParam().converted);
}

INSTANTIATE_TEST_SUITE_P(
    Factors, ConvertLineEndings,
    testing::Values(
        conversion_case{"empty_line_dropped_last_line_ended", "a\n\nb", "a\r\nb\r\n"},
        conversion_case{"already_crlf", "1117 | 3*2^12-1\r\n1439 | 3*2^52-1\r\n",
                        "1117 | 3*2^12-1\r\r\n1439 | 3*2^52-1\r\r\n"},
        conversion_case{"factor_lines", "1117 | 3*2^12-1\n1439 | 3*2^52-1\n", "1117 | 3*2^12-1\r\n1439 | 3*2^52-1\r\n"},
        conversion_case{"only_empty_lines", "\n\n\n", ""},
        conversion_case{"empty_file", "", ""}),
    [](const testing::TestParamInfo<conversion_case> &info) { return std::string(info.param.name); });

TEST(ConvertLineEndingsFails, WhenAFileCannotBeOpenedOrWritten) {
  temp_dir dir;
  dir.write("factors.txt", "1117 | 3*2^12-1\n");
  EXPECT_FALSE(convert_line_endings(dir.file("missing.txt"), dir.file("out.dos")));
  EXPECT_FALSE(convert_line_endings(dir.file("factors.txt"), dir.file("no/such/dir.dos")));
  // The device accepts the open and fails every write: the copy is incomplete.
  EXPECT_FALSE(convert_line_endings(dir.file("factors.txt"), "/dev/full"));
}

TEST(WriteNoFactors, TenCharactersWithoutLineEnd) {
  temp_dir dir;
  dir.write("zth_quorvel.out", "an older, longer result\n");
  EXPECT_TRUE(write_no_factors(dir.file("zth_quorvel.out")));
  EXPECT_EQ(dir.read("zth_quorvel.out"), "no factors");
  EXPECT_FALSE(write_no_factors(dir.file("no/such/dir")));
  EXPECT_FALSE(write_no_factors("/dev/full"));
}

// A completed range in a slot directory, with the result file where the client wants it.
struct slot {
  temp_dir dir;
  task_paths paths;
  slot() {
    paths.checkpoint = dir.file("checkpoint.txt");
    paths.factors = dir.file("factors.txt");
    paths.converted = dir.file("factors.txt.dos");
    paths.result = dir.file("zth_quorvel.out");
  }
  int package(std::string *err) {
    testing::internal::CaptureStderr();
    int status = package_result(paths);
    *err = testing::internal::GetCapturedStderr();
    return status;
  }
};

TEST(PackageResult, FactorsConvertedIntoTheResultFile) {
  slot s;
  s.dir.write("factors.txt", "1117 | 3*2^12-1\n1439 | 3*2^52-1\n");
  std::string err;
  EXPECT_EQ(s.package(&err), 0);
  EXPECT_EQ(err, "Factors file found\n");
  EXPECT_EQ(s.dir.read("zth_quorvel.out"), "1117 | 3*2^12-1\r\n1439 | 3*2^52-1\r\n");
}

TEST(PackageResult, NoFactorsFile) {
  slot s;
  std::string err;
  EXPECT_EQ(s.package(&err), 0);
  EXPECT_EQ(err, "Factors file not found\n");
  EXPECT_EQ(s.dir.read("zth_quorvel.out"), "no factors");
}

// Every way the result can fail to be written whole ends the task with -1, never with success.
TEST(PackageResult, FailuresAreErrors) {
  {
    slot s;
    s.paths.result = s.dir.file("no/such/dir/zth_quorvel.out");
    std::string err;
    EXPECT_EQ(s.package(&err), -1);
    EXPECT_EQ(err, "Factors file not found\nfailed to write the result file!\n");
  }
  {
    slot s;
    s.dir.write("factors.txt", "1117 | 3*2^12-1\n");
    s.paths.converted = "/dev/full";
    std::string err;
    EXPECT_EQ(s.package(&err), -1);
    EXPECT_EQ(err, "Factors file found\nfailed to convert line endings!\n");
  }
  {
    slot s;
    s.dir.write("factors.txt", "1117 | 3*2^12-1\n");
    s.paths.result = "/dev/full";
    std::string err;
    EXPECT_EQ(s.package(&err), -1);
    EXPECT_EQ(err, "Factors file found\nfailed to copy the factors to the result file!\n");
  }
  {
    slot s;
    s.dir.write("factors.txt", "1117 | 3*2^12-1\n");
    s.paths.result = s.dir.file("no/such/dir/zth_quorvel.out");
    std::string err;
    EXPECT_EQ(s.package(&err), -1);
  }
}

}  // namespace
