// Namespaces for one client under test. The first process is made with clone() straight into new pid, mount
// and network namespaces (and a user namespace when the test does not run as root); it mounts /proc, brings
// lo up, reaps orphans and dies with the test (parent-death signal), which makes the kernel kill everything
// else inside. Programs join the namespaces through setns() in a relay child of the test, so that the test
// can wait for them and kill them by their own pid.
#include "boinc/sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/run_program.h"

namespace {

// Only async-signal-safe calls below until exec or _exit: these run in forked copies of the test.
[[noreturn]] void child_fail(int fd, char code) {
  if (fd >= 0) (void)!write(fd, &code, 1);
  _exit(127);
}

void handle_nothing(int) {}

[[noreturn]] void run_init(int ready_fd) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) child_fail(ready_fd, 'm');
  if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) child_fail(ready_fd, 'p');
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  strcpy(ifr.ifr_name, "lo");
  if (s < 0 || ioctl(s, SIOCGIFFLAGS, &ifr) != 0) child_fail(ready_fd, 'l');
  ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
  if (ioctl(s, SIOCSIFFLAGS, &ifr) != 0) child_fail(ready_fd, 'l');
  close(s);
  // The reaper: SIGCHLD blocked except inside sigsuspend, so that no exit is missed between the two.
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = handle_nothing;
  sigaction(SIGCHLD, &sa, nullptr);
  sigset_t block, wait_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGCHLD);
  sigprocmask(SIG_BLOCK, &block, &wait_mask);
  sigdelset(&wait_mask, SIGCHLD);
  char ok = 0;
  (void)!write(ready_fd, &ok, 1);
  close(ready_fd);
  for (;;) {
    int st;
    while (waitpid(-1, &st, WNOHANG) > 0) {
    }
    sigsuspend(&wait_mask);
  }
}

ino_t ns_inode(pid_t pid, const char *ns) {
  struct stat st;
  std::string path = "/proc/" + std::to_string(pid) + "/ns/" + ns;
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_ino;
}

bool join_namespaces(pid_t init, bool own_user, bool all) {
  // Every namespace opened first: after joining the mount namespace /proc is the sandbox's own, where the
  // first process has another number. The user namespace, when there is one, comes first: it owns the others.
  // No allocation here: the test may run threads of its own while this runs in a forked child.
  const char *names[4];
  size_t count = 0;
  if (own_user) names[count++] = "user";
  names[count++] = "net";
  if (all) {
    names[count++] = "mnt";
    names[count++] = "pid";
  }
  int fds[4];
  for (size_t i = 0; i < count; i++) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/ns/%s", static_cast<int>(init), names[i]);
    fds[i] = open(path, O_RDONLY | O_CLOEXEC);
    if (fds[i] < 0) return false;
  }
  for (size_t i = 0; i < count; i++)
    if (setns(fds[i], 0) != 0) return false;
  for (size_t i = 0; i < count; i++) close(fds[i]);
  return true;
}

void write_proc_file(pid_t pid, const char *name, const std::string &text) {
  std::ofstream out("/proc/" + std::to_string(pid) + "/" + name);
  out << text;
}

std::vector<char *> c_argv(const std::vector<std::string> &argv) {
  std::vector<char *> v;
  for (const std::string &a : argv) v.push_back(const_cast<char *>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

bool read_stat(pid_t pid, sandbox_process *p) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return false;
  // The command name is in parentheses and may hold blanks and parentheses itself.
  size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  p->pid = pid;
  p->comm = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  std::vector<std::string> f;
  while (rest >> field) f.push_back(field);
  if (f.size() < 13) return false;
  p->state = f[0][0];
  p->ppid = std::stoi(f[1]);
  p->cpu_seconds = (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return true;
}

}  // namespace

sandbox::sandbox() {
  // Without root a user namespace of its own maps the test's user to root inside, which is enough for the
  // other namespaces, the /proc mount and lo.
  own_user_ = geteuid() != 0;
  int ready[2], go[2];
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  uid_t uid = geteuid();
  gid_t gid = getegid();
  fflush(nullptr);
  long flags = CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWNET | (own_user_ ? CLONE_NEWUSER : 0) | SIGCHLD;
  long r = syscall(SYS_clone, flags, nullptr, nullptr, nullptr, nullptr);
  if (r < 0) throw std::runtime_error(std::string("clone into new namespaces failed: ") + strerror(errno));
  if (r == 0) {
    close(ready[0]);
    close(go[1]);
    char c;
    if (read(go[0], &c, 1) != 1) _exit(127);
    close(go[0]);
    run_init(ready[1]);
  }
  close(go[0]);
  if (own_user_) {
    write_proc_file(static_cast<pid_t>(r), "uid_map", "0 " + std::to_string(uid) + " 1\n");
    write_proc_file(static_cast<pid_t>(r), "setgroups", "deny");
    write_proc_file(static_cast<pid_t>(r), "gid_map", "0 " + std::to_string(gid) + " 1\n");
  }
  (void)!write(go[1], "g", 1);
  close(go[1]);
  init_ = static_cast<pid_t>(r);
  close(ready[1]);
  char code = 'x';
  ssize_t n;
  while ((n = read(ready[0], &code, 1)) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  if (n != 1 || code != 0) {
    kill(init_, SIGKILL);
    waitpid(init_, nullptr, 0);
    throw std::runtime_error(std::string("sandbox set-up failed (") + (n == 1 ? code : '?') +
                             "): mount private, mount proc or lo up");
  }
  pid_ns_ = ns_inode(init_, "pid");
}

sandbox::~sandbox() {
  // The kernel kills every process of a pid namespace whose first process ends; waitpid returns after.
  kill(init_, SIGKILL);
  while (waitpid(init_, nullptr, 0) < 0 && errno == EINTR) {
  }
  for (const spawned &s : spawned_) {
    while (waitpid(s.relay, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

pid_t sandbox::spawn(const std::vector<std::string> &argv, const std::string &dir, const std::string &log_path) {
  std::vector<char *> args = c_argv(argv);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  fflush(nullptr);
  pid_t relay = fork();
  if (relay < 0) throw std::runtime_error("fork failed");
  if (relay == 0) {
    close(report[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!join_namespaces(init_, own_user_, true)) _exit(126);
    pid_t child = fork();  // the first child after setns(pid) is inside the pid namespace
    if (child < 0) _exit(126);
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (!enter_child_io(dir, log_path, O_APPEND)) _exit(126);
      execvp(args[0], args.data());
      _exit(127);
    }
    (void)!write(report[1], &child, sizeof child);
    int st;
    while (waitpid(child, &st, 0) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  close(report[1]);
  pid_t pid = -1;
  ssize_t n;
  while ((n = read(report[0], &pid, sizeof pid)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n != sizeof pid) {
    waitpid(relay, nullptr, 0);
    throw std::runtime_error("could not start " + argv[0] + " in the sandbox");
  }
  spawned_.push_back({relay, pid});
  return pid;
}

void sandbox::kill_spawned(pid_t pid) {
  for (size_t i = 0; i < spawned_.size(); i++) {
    if (spawned_[i].pid != pid) continue;
    // While the relay runs it has not reaped the program, so the pid cannot name another process yet.
    if (waitpid(spawned_[i].relay, nullptr, WNOHANG) == 0) kill(pid, SIGKILL);
    // The relay ends right after it has reaped the program, so the program is gone when the relay is.
    while (waitpid(spawned_[i].relay, nullptr, 0) < 0 && errno == EINTR) {
    }
    spawned_.erase(spawned_.begin() + static_cast<long>(i));
    return;
  }
}

bool sandbox::spawned_running(pid_t pid) {
  for (size_t i = 0; i < spawned_.size(); i++) {
    if (spawned_[i].pid != pid) continue;
    if (waitpid(spawned_[i].relay, nullptr, WNOHANG) == 0) return true;
    spawned_.erase(spawned_.begin() + static_cast<long>(i));
    return false;
  }
  return false;
}

std::string sandbox::run_in_network(const std::vector<std::string> &argv, const std::string &dir, int *status,
                                    double timeout_seconds) {
  std::vector<char *> args = c_argv(argv);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!join_namespaces(init_, own_user_, false)) _exit(126);
    if (chdir(dir.c_str()) != 0) _exit(126);
    dup2(out[1], 1);
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 2);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    struct pollfd pfd = {out[0], POLLIN, 0};
    int r = poll(&pfd, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    char buf[4096];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (status != nullptr) *status = st;
  return text;
}

std::vector<sandbox_process> sandbox::processes() const {
  std::vector<sandbox_process> list;
  DIR *d = opendir("/proc");
  if (d == nullptr) return list;
  while (struct dirent *e = readdir(d)) {
    char *end;
    long pid = strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == init_) continue;
    if (ns_inode(static_cast<pid_t>(pid), "pid") != pid_ns_) continue;
    sandbox_process p;
    if (read_stat(static_cast<pid_t>(pid), &p)) list.push_back(p);
  }
  closedir(d);
  return list;
}

std::string proc_status(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string proc_status_field(pid_t pid, const std::string &field) {
  std::istringstream in(proc_status(pid));
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, field.size() + 1, field + ":") != 0) continue;
    size_t start = line.find_first_not_of(" \t", field.size() + 1);
    return start == std::string::npos ? "" : line.substr(start);
  }
  return "";
}
