// Test helpers: a fresh temporary directory per test, and running a program of this build in it
// (under qemu-arm in the ARM build) with its output and how it ended.
#pragma once
#include <string>
#include <vector>

struct program_result {
  int exit_status = -1;  // when it exited
  int signal = 0;        // when a signal ended it
  std::string output;    // standard output and standard error, interleaved
};

// A new empty directory, removed with its contents when the object goes.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir &) = delete;
  temp_dir &operator=(const temp_dir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  void write(const std::string &name, const std::string &text) const;
  std::string read(const std::string &name) const;  // "" when missing
  bool exists(const std::string &name) const;

 private:
  std::string path_;
};

// Runs program (one of QV_QUORVEL_BIN, ...) with args in dir; env entries "NAME=value" are added.
program_result run_program(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                           const std::vector<std::string> &env = {});

// Starts the program without waiting; returns its pid. Output goes to the file output_path.
int start_program(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                  const std::string &output_path, const std::vector<std::string> &env = {});
// In a child after fork: chdir to dir, standard output and error to the file output_path (opened with
// O_WRONLY | O_CREAT and open_flags: O_TRUNC or O_APPEND), standard input from /dev/null. False when the
// directory or the file cannot be had.
bool enter_child_io(const std::string &dir, const std::string &output_path, int open_flags);

// Waits for a started program.
program_result wait_program(int pid, const std::string &output_path);

// Path of a file in tests/fixtures.
std::string fixture(const std::string &name);

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string &text);

// The words of a text, split at blanks, tabs and line ends.
std::vector<std::string> words_of(const std::string &text);
