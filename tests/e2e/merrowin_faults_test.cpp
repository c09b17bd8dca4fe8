// merrowin under faults: a disk that fills up at every level between the first byte and the last file (a
// small tmpfs, or a file-size limit where this process may not mount one), a checkpoint that cannot be
// written at a stop, input that would build tables larger than the process may have, and work and output
// files that are symbolic links (two copies in one directory: faults_test). A run either ends with status 0 and every
// file complete, or with status 1 and a message; never with status 0 and a file missing. Factors and output
// files are compared with the test's own brute force (cw_reference.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/fifo_wait.h"
#include "common/file_status.h"
#include "common/run_program.h"
#include "common/cw_reference.h"
#include "e2e/screen_lines.h"
#include "e2e/small_disk.h"

namespace {

// The output file merrowin writes for a sieve with both lists once the terms of `factors` are gone.
std::string remaining_abc(const cw::sieve &s, const std::string &factors, uint64_t p) {
  std::set<std::string> gone;
  for (const std::string &line : lines_of(factors))
    if (line.find(" | ") != std::string::npos) gone.insert(line.substr(line.find(" | ") + 3));
  std::string out = "ABC $a*" + std::to_string(s.base) + "^$a$b // Sieved to " + std::to_string(p) + " with merrowin\n";
  for (int i = 0; i < 2; i++)
    for (uint32_t n : s.n[i])
      if (gone.count(s.term(i, n)) == 0) out += std::to_string(n) + (i == 0 ? " -1\n" : " +1\n");
  return out;
}

bool starts_with(const std::string &text, const std::string &start) { return text.rfind(start, 0) == 0; }

// Whether text is pattern with each '*' standing for any run of characters.
bool matches(const std::string &text, const std::string &pattern) {
  size_t star = pattern.find('*');
  if (star == std::string::npos) return text == pattern;
  if (text.compare(0, star, pattern, 0, star) != 0) return false;
  std::string rest = pattern.substr(star + 1);
  for (size_t from = star; from <= text.size(); from++)
    if (matches(text.substr(from), rest)) return true;
  return false;
}

struct resource_limit {
  int resource;
  rlim_t value;
};

// As start_program, with resource limits set in the child (and SIGXFSZ ignored, so that a write beyond the
// file-size limit fails with EFBIG like one on a full disk).
int start_limited(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                  const std::string &output_path, const std::vector<resource_limit> &limits) {
  std::vector<std::string> argv;
  std::istringstream emulator(QV_EMULATOR);
  for (std::string word; emulator >> word;) argv.push_back(word);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  fflush(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  for (const resource_limit &l : limits) {
    struct rlimit r;
    r.rlim_cur = r.rlim_max = l.value;
    if (setrlimit(l.resource, &r) != 0) _exit(125);
  }
  signal(SIGXFSZ, SIG_IGN);
  if (!enter_child_io(dir, output_path, O_TRUNC)) _exit(126);
  std::vector<char *> cargv;
  for (auto &a : argv) cargv.push_back(const_cast<char *>(a.c_str()));
  cargv.push_back(nullptr);
  execvp(cargv[0], cargv.data());
  _exit(127);
}

// Holds a run of merrowin in the open of its first factor line: factors.txt becomes a link to a FIFO (the
// BOINC library's name resolution reads the first line of a file to see whether it names another, but
// leaves a link alone), and the run sleeps in the open until the test opens the other end.
bool factors_through_fifo(const temp_dir &dir) {
  return make_fifo(dir.file("factors.fifo")) && symlink("factors.fifo", dir.file("factors.txt").c_str()) == 0;
}

// 2998 terms, and a range in which about one in seven gets a factor: the output file (some 18 KB) is larger
// than the factors file (some 9 KB), so that a file-size limit can stop either.
const cw::sieve &disk_sieve() {
  static const cw::sieve s = cw::every_exponent(2, 2, 1500);
  return s;
}
constexpr uint64_t disk_p0 = 1501, disk_p1 = 5000;

// Every level of free space from none to plenty: on a 64 KB tmpfs in pages, else as file-size limits.
TEST(MerrowinFullDisk, EveryLevelEndsCompleteOrWithAMessageAndTheRerunCompletes) {
  const cw::sieve &s = disk_sieve();
  const std::string factors = cw::expected_factors(s, ref::primes_between(disk_p0, disk_p1));
  const std::string output = remaining_abc(s, factors, disk_p1);
  const std::vector<std::string> factor_lines = lines_of(factors);
  const std::set<std::string> factor_set(factor_lines.begin(), factor_lines.end());
  ASSERT_GT(output.size(), factors.size() + 4096);
  temp_dir dir;
  dir.write("in.txt", s.abc(cw::header::general));
  const std::vector<std::string> args = {"-q",           "-i", dir.file("in.txt"),          "-o",
                                         "out.txt",      "-p", std::to_string(disk_p0), "-P",
                                         std::to_string(disk_p1)};
  bool can_mount = small_disk(dir.file("probe")).mounted();
  // Levels: free pages of the tmpfs, or the file-size limit in bytes.
  std::vector<rlim_t> levels;
  if (can_mount)
    for (rlim_t pages = 0; pages <= 14; pages++) levels.push_back(pages);
  else
    levels = {0, 4096, 8192, 12288, 16384, 20480, 1 << 20};
  std::set<std::string> messages;
  int completed = 0;
  for (rlim_t level : levels) {
    SCOPED_TRACE((can_mount ? "free pages " : "file-size limit ") + std::to_string(level));
    std::string work = dir.file("disk" + std::to_string(level));
    small_disk disk(work);
    std::vector<resource_limit> limits;
    if (can_mount) {
      ASSERT_TRUE(disk.fill_leaving(static_cast<int>(level)));
    } else {
      limits.push_back({RLIMIT_FSIZE, level});
    }
    // The screen output goes beside the disk, not onto it.
    auto run = [&](const std::vector<resource_limit> &l) {
      return wait_program(start_limited(QV_MERROWIN_BIN, args, work, dir.file("run.out"), l), dir.file("run.out"));
    };
    program_result r = run(limits);
    auto read = [&](const std::string &name) { return dir.read("disk" + std::to_string(level) + "/" + name); };
    if (r.exit_status == 0) {
      completed++;
      EXPECT_EQ(read("factors.txt"), factors);
      EXPECT_EQ(read("out.txt"), output);
    } else {
      EXPECT_EQ(r.exit_status, 1) << r.output;
      std::string message;
      for (const std::string &line : screen_lines(r.output))
        if (starts_with(line, "ERROR: ")) message = line;
      EXPECT_TRUE(message == "ERROR: Could not write to factors file `factors.txt'." ||
                  message == "ERROR: Writing to file `out.txt' failed." ||
                  message == "ERROR: Failed to open output file `out.txt'.")
          << r.output;
      messages.insert(message);
      // What is in the factors file is true; the rest comes with the rerun.
      for (const std::string &line : lines_of(read("factors.txt"))) EXPECT_EQ(factor_set.count(line), 1u) << line;
      disk.free_all();
      program_result again = run({});
      EXPECT_EQ(again.exit_status, 0) << again.output;
      for (const std::string &line : lines_of(read("factors.txt"))) EXPECT_EQ(factor_set.count(line), 1u) << line;
      std::vector<std::string> lines = lines_of(read("factors.txt"));
      EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), factor_set);
      EXPECT_EQ(read("out.txt"), output);
    }
    EXPECT_FALSE(std::filesystem::exists(work + "/checkpoint.txt"));
    EXPECT_EQ(temporary_files(work), std::vector<std::string>{});
  }
  // The levels reach both files and room for everything.
  EXPECT_GT(completed, 0);
  EXPECT_EQ(messages.count("ERROR: Could not write to factors file `factors.txt'."), 1u);
  EXPECT_EQ(messages.count("ERROR: Writing to file `out.txt' failed."), 1u);
}

// A stop by SIGTERM writes the checkpoint; when it cannot, the program says so and ends with status 1
// (the next start would begin the range again), instead of ending by the signal as if it were saved. The
// run is held in the open of its first factor line, where SIGTERM arrives; the checkpoint is on a full
// disk.
TEST(MerrowinFullDisk, ACheckpointThatCannotBeWrittenAtAStopIsFatal) {
  temp_dir dir;
  small_disk disk(dir.file("disk"));
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  ASSERT_TRUE(disk.fill_leaving(0));
  dir.write("sieve.txt", cw::every_exponent(2, 10, 400).abc(cw::header::general));
  ASSERT_TRUE(factors_through_fifo(dir));
  int pid = start_program(QV_MERROWIN_BIN, {"-q", "-p", "401", "-P", "1e9", "-c", "disk/checkpoint.txt"}, dir.path(),
                          dir.file("run.out"));
  ASSERT_EQ(wait_opening_fifo_or_end(pid), process_point::opening_fifo);
  kill(pid, SIGTERM);
  int held = hold_fifo(dir.file("factors.fifo"));
  ASSERT_GE(held, 0);
  program_result r = wait_program(pid, dir.file("run.out"));
  close(held);
  EXPECT_EQ(r.signal, 0) << r.output;
  EXPECT_EQ(r.exit_status, 1) << r.output;
  EXPECT_TRUE(has_screen_line(r.output, "ERROR: Writing to file `disk/checkpoint.txt' failed.")) << r.output;
  EXPECT_FALSE(dir.exists("disk/checkpoint.txt"));
  EXPECT_EQ(temporary_files(dir.file("disk")), std::vector<std::string>{});
}

// A few bytes of input can ask for billions of dummy terms. In a process limited to 1 GB of address space the
// refusal must come from the checks, before the tables are built, not from an allocation after gigabytes
// of growth: the range first (every p must exceed every n), then the size.
TEST(MerrowinMemory, HugeTablesAndRangesBelowTheTermsAreRefusedBeforeAnythingIsBuilt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer cannot start in a limited address space";
#endif
  const rlim_t one_gigabyte = rlim_t{1} << 30;
  struct {
    const char *name;
    std::string sieve;
    std::vector<std::string> args;
    std::string work;     // the work file, when the range comes from one
    std::string message;  // the error line; '*' stands for any number
  } cases[] = {
      {"-d 3 over a gap of almost 2^32: 1431655763 dummies",
       "ABC $a*2^$a+1\n2\n3\n4\n4294967295\n",
       {"-d", "3", "-p", "5e9", "-P", "6e9"},
       "",
       // The limit, or less (under qemu-arm the emulator's own address space).
       "ERROR: Sieve needs * Kb for 1431655767 terms and dummy terms, more than the * Kb of memory available."},
      {"-d 2 with an exponent above the range",
       "ABC $a*2^$a-1\n2\n3\n4\n2576980377\n",
       {"-d", "2", "-p", "1000", "-P", "1e6"},
       "",
       "ERROR: Sieve range P0 <= p <= P1 must be in 2576980377 < P0 < P1 < 2^56. P0=1000 is not above the largest n, "
       "2576980377."},
      {"the same with the range of a work file",
       "ABC $a*2^$a-1\n2\n3\n4\n2576980377\n",
       {"-d", "2"},
       "1,2\n",
       "ERROR: Sieve range P0 <= p <= P1 must be in 2576980377 < P0 < P1 < 2^56. P0=1000000000 is not above the largest "
       "n, 2576980377."},
  };
  for (const auto &c : cases) {
    temp_dir dir;
    dir.write("sieve.txt", c.sieve);
    if (!c.work.empty()) dir.write("work.txt", c.work);
    program_result r = wait_program(
        start_limited(QV_MERROWIN_BIN, c.args, dir.path(), dir.file("run.out"), {{RLIMIT_AS, one_gigabyte}}),
        dir.file("run.out"));
    EXPECT_EQ(r.exit_status, 1) << c.name << r.output;
    bool found = false;
    for (const std::string &line : screen_lines(r.output)) found = found || matches(line, c.message);
    EXPECT_TRUE(found) << c.name << r.output;
  }
}

// Instances share one work file (and keep their output in one place) through symbolic links: the finished
// range leaves the shared file, which keeps its mode, and every link stays a link. A checkpoint near the end
// of the range keeps the run short.
TEST(MerrowinLinks, WorkAndOutputFilesThatAreLinksAreReplacedWhereTheyEnd) {
  const cw::sieve s = cw::every_exponent(2, 10, 400);
  temp_dir dir;
  std::filesystem::create_directory(dir.file("pool"));
  std::filesystem::create_directory(dir.file("slot"));
  dir.write("slot/sieve.txt", s.abc(cw::header::general));
  dir.write("pool/work.txt", "1-2\n5,6\n7,8\n");
  dir.write("pool/out.txt", "ABC $a*2^$a+1\n5\n");
  ASSERT_EQ(chmod(dir.file("pool/work.txt").c_str(), 0640), 0);
  ASSERT_EQ(chmod(dir.file("pool/out.txt").c_str(), 0604), 0);
  ASSERT_EQ(symlink("../pool/work.txt", dir.file("slot/work.txt").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("pool/out.txt").c_str(), dir.file("slot/out.txt").c_str()), 0);
  dir.write("slot/checkpoint.txt",
            "pmin=1999000000,factor_count=0,cpu_secs=1.000,frac_done=0.999,elapsed_secs=1.000\n");
  program_result r = run_program(QV_MERROWIN_BIN, {"-q", "-o", "out.txt"}, dir.file("slot"));
  ASSERT_EQ(r.exit_status, 0) << r.output;
  const std::string factors = cw::expected_factors(s, ref::primes_between(1999000000, 2000000000));
  EXPECT_EQ(dir.read("slot/factors.txt"), factors);
  EXPECT_TRUE(is_link(dir.file("slot/work.txt")));
  EXPECT_TRUE(is_link(dir.file("slot/out.txt")));
  EXPECT_EQ(dir.read("pool/work.txt"), "5,6\n7,8\n");
  EXPECT_EQ(dir.read("pool/out.txt"), remaining_abc(s, factors, 2000000000));
  EXPECT_EQ(mode_of(dir.file("pool/work.txt")), 0640u);
  EXPECT_EQ(mode_of(dir.file("pool/out.txt")), 0604u);
  EXPECT_EQ(temporary_files(dir.file("pool")), std::vector<std::string>{});
  EXPECT_EQ(temporary_files(dir.file("slot")), std::vector<std::string>{});
}

}  // namespace
