// A private set of namespaces for one BOINC client under test: its own network namespace (only lo, up),
// its own pid namespace (so that killing its first process ends every process left in it, also when the
// test itself dies) and its own mount namespace (for a /proc that matches the pid namespace, which the client
// and the BOINC API read). Programs are started inside it; the test sees its processes from outside.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// A process of the sandbox as the test sees it in its own /proc.
struct sandbox_process {
  pid_t pid;          // in the test's pid namespace
  pid_t ppid;
  std::string comm;   // the kernel's command name (at most 15 characters)
  char state;         // R, S, D, T, Z, ...
  double cpu_seconds; // user plus system time
};

class sandbox {
 public:
  sandbox();   // the namespaces exist and lo is up when it returns
  ~sandbox();  // every process inside is gone when it returns
  sandbox(const sandbox &) = delete;
  sandbox &operator=(const sandbox &) = delete;

  // Starts argv[0] (looked up in PATH) in dir inside every namespace of the sandbox, standard output and
  // error appended to log_path. Returns the process id in the test's pid namespace.
  pid_t spawn(const std::vector<std::string> &argv, const std::string &dir, const std::string &log_path);
  // Kills a process started by spawn with SIGKILL and returns when it is gone.
  void kill_spawned(pid_t pid);
  // Whether a process started by spawn still runs.
  bool spawned_running(pid_t pid);

  // Runs argv in the sandbox's network namespace only (enough for a GUI RPC), with dir as working
  // directory; returns its standard output and sets *status to its wait status. A run longer than
  // timeout_seconds is killed.
  std::string run_in_network(const std::vector<std::string> &argv, const std::string &dir, int *status,
                             double timeout_seconds = 60);

  // Every process inside except the sandbox's own first process.
  std::vector<sandbox_process> processes() const;

 private:
  struct spawned {
    pid_t relay;  // the test's child that waits for the program
    pid_t pid;    // the program
  };
  pid_t init_ = -1;      // first process of the namespaces
  bool own_user_ = false;  // a user namespace of its own (the test is not root)
  ino_t pid_ns_ = 0;     // inode of the pid namespace, to tell its processes apart
  std::vector<spawned> spawned_;
};

// /proc/PID/status as one string ("" when the process is gone).
std::string proc_status(pid_t pid);
// One field of /proc/PID/status ("State", "ShdPnd", ...) without its name; "" when missing.
std::string proc_status_field(pid_t pid, const std::string &field);
