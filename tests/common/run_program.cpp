/*
 * Gives a test its own scratch directory and runs a program there as a child process, returning
 * how it ended and what it printed. run_program is start_program followed by wait_program. The
 * child writes to a file that the parent reads only after reaping it, so a large output cannot
 * block on a full pipe. A test that must act on a running child calls the two halves itself, with
 * the same output_path.
 */
#include "common/run_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

temp_dir::temp_dir() {
  const char *base = getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/qvtest.XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

temp_dir::~temp_dir() {
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void temp_dir::write(const std::string &name, const std::string &text) const {
  std::ofstream out(file(name), std::ios::binary);
  out << text;
}

std::string temp_dir::read(const std::string &name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool temp_dir::exists(const std::string &name) const { return access(file(name).c_str(), F_OK) == 0; }

namespace {
std::vector<std::string> split_words(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}
}  // namespace

bool enter_child_io(const std::string &dir, const std::string &output_path, int open_flags) {
  // A relative output_path is resolved after this chdir, but wait_program opens it from the
  // parent's directory; an absolute path suits both.
  if (chdir(dir.c_str()) != 0) return false;
  int fd = open(output_path.c_str(), O_WRONLY | O_CREAT | open_flags, 0644);
  if (fd < 0) return false;
  // Both descriptors share one file offset, so neither stream overwrites the other.
  dup2(fd, 1);
  dup2(fd, 2);
  close(fd);
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0) dup2(null_fd, 0);
  return true;
}

int start_program(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                  const std::string &output_path, const std::vector<std::string> &env) {
  // With "emu -x" the child executes emu with -x, program and args; with no words, program itself
  // is argv[0].
  std::vector<std::string> argv = split_words(QV_EMULATOR);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Exit status 126 means the setup failed, 127 below that the exec did.
    if (!enter_child_io(dir, output_path, O_TRUNC)) _exit(126);
    // putenv keeps the pointer it is given, hence the copy.
    for (const auto &e : env) putenv(strdup(e.c_str()));
    std::vector<char *> cargv;
    for (auto &a : argv) cargv.push_back(const_cast<char *>(a.c_str()));
    cargv.push_back(nullptr);
    execvp(cargv[0], cargv.data());
    _exit(127);
  }
  return pid;
}

program_result wait_program(int pid, const std::string &output_path) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  program_result r;
  // Whichever case does not apply keeps its default, -1 or 0.
  if (WIFEXITED(status)) r.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  std::ifstream in(output_path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  r.output = s.str();
  return r;
}

program_result run_program(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                           const std::vector<std::string> &env) {
  std::string out = dir + "/.program-output";
  int pid = start_program(program, args, dir, out, env);
  program_result r = wait_program(pid, out);
  unlink(out.c_str());
  return r;
}

std::string fixture(const std::string &name) { return std::string(QV_FIXTURES) + "/" + name; }

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    // "a\r\n\r\nb\n" gives "a", "" and "b": inner empty lines stay, and the final line end adds
    // none.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> words_of(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}
