// Child processes. The parent runs the prime generator and collects its primes into batches of 512; each
// full batch goes, through the work pipe, to whichever child asks first. Children send factor records and
// work requests through the result pipe. A child asks for its next batch as soon as it has read one, before
// sieving it, so that one batch per child waits in the work pipe and a child that finishes never waits for
// the parent; the request carries the last prime of the batch finished before (0 for none). Each request
// is answered by one batch, so none is left over at the end.
// Why the checkpoint stays a safe resume point: batches go out in increasing order and are read in that
// order, and a request follows the factor records of the batch it reports. For every batch not finished
// (held by a child or still in the pipe), the child holding it, and every child, reported only batches
// read before it, all below it; so the smallest reported "last prime done" bounds every prime in
// progress or queued, and every factor below it has been received.
// Why 512 primes a batch: the kernel takes about 2.3 us a prime, so a batch of 64 lasted about 150 us and
// each of its requests woke the parent: on this virtual machine a wake-up costs the waking child about
// 16 us, 5% of its time (perf record, cpu-clock). Measured on 30 base-2 sequences near p = 10^12 (the
// machine's speed swings by 1.5 times with the other jobs' load, so the ratios are medians of per-round
// ratios, runs alternated, set-up included), 64 before and 512 after: context switches of a -t 1 run over
// 2*10^7 11,312 and 1,423, system time 0.33 s and 0.11 s, the child's kernel-mode share 5.2% and 0.9%;
// -t 1 against -t 0 0.94 and 1.01 (13 rounds on 3 cores), 0.90 and 1.00 with both running side by side
// (6 rounds); -t 8 takes 0.96-0.98 of its earlier time, 1.01 of eight times -t 1 (bench/paths_run.sh, 9
// cores).
// Copy-on-write of the kernel's tables costs about 100 page faults a run, and the parent's generator under
// 1% of the samples: neither is worth a change.
#include "quorvel/children.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>

#include "quorvel/factors.h"
#include "quorvel/options.h"
#include "support/events.h"
#include "support/output.h"
#include "support/process.h"
#include "support/settings.h"

int child_num = -1;

namespace {

constexpr int batch_size = child_batch_primes;
constexpr int max_children = 8;

// One record of the result pipe (child to parent), native byte order.
struct result_record {
  int32_t subseq;  // a factor's subsequence index; -1 for a work request
  uint32_t m;      // a factor's subsequence exponent; the requesting child's number
  uint64_t p;      // a factor's prime; the last prime of the batch just done (0 in the first request)
};
static_assert(sizeof(result_record) == 16, "result records are 16 bytes");
static_assert(sizeof(uint64_t[batch_size]) <= PIPE_BUF, "a work batch is one atomic pipe write");

struct child_state_t {
  uint64_t last_p[max_children];
  uint32_t batch_count;
  result_record message;
  int work_pipe[2];    // [0] read by the children, [1] written by the parent
  int result_pipe[2];  // [0] read by the parent, [1] written by the children
  pid_t child_pid[max_children];
  uint64_t batch[batch_size];  // last, so that a store past its end is caught by the sanitizer
};

child_state_t child_state;

// The result pipe gave no record: every child has gone (or the pipe broke); nothing more can be handed out.
bool children_gone = false;
// A batch that held primes never reached a child, so the range cannot be complete.
bool batch_lost = false;

// Children that the SIGCHLD handler reaped while the run was going: each counts as failed.
volatile sig_atomic_t reaped_count = 0;
volatile pid_t reaped_pid[max_children];
volatile int reaped_status[max_children];

// Whole-record transfers; a signal that interrupts the call before anything moved is retried, so that a
// SIGUSR1 or SIGCHLD never leaves a batch or a request behind.
bool read_record(int fd, void *record, size_t size) {
  ssize_t n;
  do {
    n = read(fd, record, size);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(size);
}

bool write_record(int fd, const void *record, size_t size) {
  ssize_t n;
  do {
    n = write(fd, record, size);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(size);
}

// The parent's write of a batch. A child that asked ahead may have died since, and when no child is left the
// pipe has no reader: that write fails quietly (the lost batch and the child's death are reported as such)
// instead of raising SIGPIPE, which would stop the run as if an outside pipe had broken.
bool write_batch(int fd, const uint64_t *batch, size_t size) {
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipe_signal, &previous);
  bool ok = write_record(fd, batch, size);
  if (!ok && errno == EPIPE && !sigismember(&previous, SIGPIPE)) {
    const timespec now = {0, 0};
    sigtimedwait(&pipe_signal, nullptr, &now);  // the SIGPIPE this write raised
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

void handle_sigchld(int) {
  int saved_errno = errno;
  int status = 0;
  pid_t pid = waitpid(-1, &status, WNOHANG);
  if (pid > 0) {
    int i = reaped_count;
    if (i < max_children) {
      reaped_pid[i] = pid;
      reaped_status[i] = status;
      reaped_count = i + 1;
    }
    raise_event(EV_SIGCHLD);
  }
  errno = saved_errno;
}

void set_sigchld(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &action, nullptr);
}

[[noreturn]] void child_exit(int status) {
  close(child_state.work_pipe[0]);
  close(child_state.result_pipe[1]);
  _exit(status);  // no atexit work and no stdio flush: the parent owns the screen and the files
}

[[noreturn]] void child_loop(int i, child_kernel_fn kernel) {
  child_num = i;
  close(child_state.work_pipe[1]);
  close(child_state.result_pipe[0]);
  if (i < affinity_opt) set_affinity(child_affinity[i]);
  result_record request = {-1, static_cast<uint32_t>(i), 0};
  uint64_t *batch = child_state.batch;
  if (!write_record(child_state.result_pipe[1], &request, sizeof request)) child_exit(1);
  for (;;) {
    if (!read_record(child_state.work_pipe[0], batch, sizeof child_state.batch)) child_exit(1);
    if (batch[0] == 0) child_exit(0);
    // Ask ahead: the next batch arrives while this one is sieved.
    if (!write_record(child_state.result_pipe[1], &request, sizeof request)) child_exit(1);
    int j = 0;
    while (j < batch_size && batch[j] != 0) kernel(batch[j++]);
    request.p = batch[j - 1];
  }
}

int child_index(pid_t pid) {
  for (int i = 0; i < num_children && i < max_children; i++)
    if (child_state.child_pid[i] == pid) return i;
  return -1;
}

void warn_failed(int i, int status) {
  warning("Child thread %d failed to finish, status=%d, last p=%llu", i, status,
          i >= 0 ? static_cast<unsigned long long>(child_state.last_p[i]) : 0ULL);
}

// Hands the collected batch to the next child that asks, passing on every factor record that comes first.
void dispatch_batch() {
  child_state_t &s = child_state;
  for (;;) {
    if (!read_record(s.result_pipe[0], &s.message, sizeof s.message)) {
      children_gone = true;
      if (s.batch[0] != 0) batch_lost = true;
      s.batch_count = 0;
      return;
    }
    if (s.message.subseq < 0) break;
    report_factor(static_cast<uint32_t>(s.message.subseq), s.message.m, s.message.p);
  }
  uint32_t c = s.message.m;
  if (s.message.p != 0 && c < static_cast<uint32_t>(num_children)) s.last_p[c] = s.message.p;
  // A failed write shows up as a child that never asks again; the batch it held is then not done.
  if (!write_batch(s.work_pipe[1], s.batch, sizeof s.batch) && s.batch[0] != 0) batch_lost = true;
  s.batch_count = 0;
}

}  // namespace

void start_children(uint64_t p_start, child_kernel_fn kernel) {
  child_state_t &s = child_state;
  if (pipe(s.work_pipe) != 0 || pipe(s.result_pipe) != 0) error("pipe() failed.");
  s.batch_count = 0;
  for (int i = 0; i < num_children; i++) s.last_p[i] = p_start;
  children_gone = false;
  batch_lost = false;
  reaped_count = 0;
  set_sigchld(handle_sigchld);
  for (int i = 0; i < num_children; i++) {
    fflush(stdout);  // or text still buffered would be printed again by a child
    pid_t pid = fork();
    if (pid < 0) error("fork() failed.");
    if (pid == 0) child_loop(i, kernel);
    s.child_pid[i] = pid;
    if (verbose_opt) report(1, "Child thread %d started, pid=%d.", i, static_cast<int>(pid));
  }
  close(s.work_pipe[0]);
  close(s.result_pipe[1]);
}

void parent_thread(uint64_t p) {
  child_state_t &s = child_state;
  if (children_gone) return;  // the run ends incomplete; keep the batch within bounds meanwhile
  s.batch[s.batch_count++] = p;
  if (p != 0 && s.batch_count < batch_size) return;
  dispatch_batch();
}

int finish_children(uint64_t p_end) {
  child_state_t &s = child_state;
  set_sigchld(SIG_DFL);
  for (int i = 0; i <= num_children; i++) parent_thread(0);
  // Every child now has its stop batch in the pipe (or is gone); the one that asked ahead for it may still
  // be sieving the last batch. What it sends comes before the end of the result pipe.
  while (!children_gone) {
    if (!read_record(s.result_pipe[0], &s.message, sizeof s.message)) break;
    if (s.message.subseq >= 0) report_factor(static_cast<uint32_t>(s.message.subseq), s.message.m, s.message.p);
  }
  // Closing first means a child that could not be reached sees end of file and ends, instead of the wait
  // below hanging on it.
  close(s.work_pipe[1]);
  close(s.result_pipe[0]);
  int failures = 0;
  // The handler can no longer run, so its records are final.
  for (int k = 0; k < reaped_count; k++) {
    warn_failed(child_index(reaped_pid[k]), reaped_status[k]);
    failures++;
  }
  for (;;) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    int i = child_index(pid);
    if (i < 0) continue;
    if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) {
      warn_failed(i, status);
      failures++;
    } else {
      s.last_p[i] = p_end;
      if (verbose_opt) report(1, "Child thread %d finished.", i);
    }
  }
  // Only a broken pipe loses a batch without a child dying; the range is still unfinished.
  if (batch_lost && failures == 0) failures = 1;
  return failures;
}

uint64_t children_min_p() {
  uint64_t m = UINT64_MAX;
  for (int i = 0; i < num_children && i < max_children; i++)
    if (child_state.last_p[i] < m) m = child_state.last_p[i];
  return num_children > 0 ? m : 0;
}

void send_factor(uint32_t subseq, uint32_t m, uint64_t p) {
  result_record r = {static_cast<int32_t>(subseq), m, p};
  if (!write_record(child_state.result_pipe[1], &r, sizeof r)) child_exit(1);
}
