// Files of a run as named pipes, so that a test can hold the run at a known point instead of racing it: the
// program opens its log and factors files for every line and waits in that open until the test opens the
// pipe. The log's first line of a sieve run ("... started: ...") comes after the child processes exist and
// before any prime is handed out, so a test can act on idle children there. With --log-factors a factor's line
// goes to the factors file and then to the log: with both as pipes, letting one line through each in turn
// leads the run to exactly one factor and holds it in that factor's log line.
// Also the children's pids from the -v lines, and whether a process has ended.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/run_program.h"

// Polls done() every 2 ms for about two minutes; false when it never held.
inline bool eventually(const std::function<bool()> &done) {
  for (int i = 0; i < 60000; i++) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

class fifo_gate {
 public:
  fifo_gate(const temp_dir &dir, const std::string &name) : path_(dir.file(name)) {
    unlink(path_.c_str());
    mkfifo(path_.c_str(), 0644);
  }
  ~fifo_gate() {
    if (fd_ >= 0) close(fd_);
    if (!settled_) unlink(path_.c_str());
  }
  fifo_gate(const fifo_gate &) = delete;
  fifo_gate &operator=(const fifo_gate &) = delete;

  // Lets exactly one opening of the file through (the run waiting in it, or the next one): takes its line
  // and shuts the gate again. False when no line came within about two minutes.
  bool pass_one() {
    int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    bool done = false;
    for (int i = 0; i < 1200 && !done; i++) {
      struct pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) text_.append(buf, static_cast<size_t>(n));
      // End of file once the writer has come and closed again.
      done = n == 0 && (p.revents & POLLHUP);
    }
    close(fd);
    return done;
  }
  // Opens the gate for good: the pipe stays open here for reading and writing, so the program never waits
  // again (its few lines fit the pipe's buffer); text() collects them.
  void open_wide() {
    if (fd_ < 0) fd_ = open(path_.c_str(), O_RDWR | O_NONBLOCK);
  }
  // Every line that came through so far.
  const std::string &text() {
    if (fd_ >= 0) {
      char buf[4096];
      ssize_t n;
      while ((n = read(fd_, buf, sizeof buf)) > 0) text_.append(buf, static_cast<size_t>(n));
    }
    return text_;
  }
  // Back to a plain file holding before and what came through, as a run on a plain file would have left it.
  void settle(const std::string &before = "") {
    std::string all = before + text();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    unlink(path_.c_str());
    FILE *f = fopen(path_.c_str(), "wb");
    if (f != nullptr) {
      fwrite(all.data(), 1, all.size(), f);
      fclose(f);
    }
    settled_ = true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool settled_ = false;
  std::string text_;
};

// The pid of child i from its "Child thread %d started, pid=%d." line, 0 while there is none.
inline int child_pid(const std::string &output, int i) {
  const std::string key = "Child thread " + std::to_string(i) + " started, pid=";
  size_t at = output.find(key);
  return at == std::string::npos ? 0 : atoi(output.c_str() + at + key.size());
}

// Whether process pid has ended (a zombie not yet reaped by its parent, or gone).
inline bool has_ended(int pid) {
  std::string stat;
  FILE *f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return true;
  char buf[512];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  stat.assign(buf, n);
  size_t close_paren = stat.rfind(')');
  return close_paren == std::string::npos || close_paren + 2 >= stat.size() || stat[close_paren + 2] == 'Z';
}
