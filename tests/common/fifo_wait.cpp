// FIFO hold points for the end-to-end tests (see fifo_wait.h).
#include "common/fifo_wait.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {
std::string proc_text(int pid, const char *entry) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + entry);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The state letter of /proc/PID/stat: after the command in parentheses.
char process_state(int pid) {
  std::string stat = proc_text(pid, "stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 'X' : stat[close + 2];
}
}  // namespace

bool make_fifo(const std::string &path) { return mkfifo(path.c_str(), 0644) == 0; }

process_point wait_opening_fifo_or_end(int pid) {
  for (int polls = 0; polls < 60000; polls++) {
    char state = process_state(pid);
    if (state == 'Z' || state == 'X') return process_point::ended;
    // The kernel function in which an open of a FIFO waits for its other end.
    if (proc_text(pid, "wchan") == "wait_for_partner") return process_point::opening_fifo;
    usleep(2000);
  }
  return process_point::timed_out;
}

int hold_fifo(const std::string &path) { return open(path.c_str(), O_RDWR); }

std::string drain_fifo(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string text;
  char block[4096];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(got));
  return text;
}

std::string read_fifo_once(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "";
  std::string text;
  char block[4096];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(got));
  close(fd);
  return text;
}
