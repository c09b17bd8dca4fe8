// Waits of the wrapper tests for what a child process does: each polls for the event and gives up at a
// deadline, so that a wrapper that never acts fails the test instead of hanging it.
#pragma once
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace child_waits {

// Generous: the suite runs on loaded 2-core machines.
constexpr double deadline_seconds = 60;

// Polls cond every 10 ms until it holds (true) or seconds pass (false).
inline bool eventually(const std::function<bool()> &cond, double seconds = deadline_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// waitpid(pid, options | WNOHANG) until it reports a change of the child (true, its status in *status).
inline bool wait_child(pid_t pid, int options, int *status, double seconds = deadline_seconds) {
  return eventually(
      [&] {
        pid_t r = waitpid(pid, status, options | WNOHANG);
        return r == pid || (r < 0 && errno != EINTR);
      },
      seconds);
}

// The process state letter of /proc/PID/stat (R, S, T, Z, ...); '?' when there is no such process.
inline char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t paren = all.rfind(')');
  return paren == std::string::npos || paren + 2 >= all.size() ? '?' : all[paren + 2];
}

// Until a process that is not this one's child has ended (gone, or a zombie that its new parent has yet to
// reap).
inline bool wait_gone(pid_t pid, double seconds = deadline_seconds) {
  return eventually(
      [&] {
        char state = process_state(pid);
        return state == '?' || state == 'Z';
      },
      seconds);
}

}  // namespace child_waits
