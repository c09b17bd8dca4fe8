// The end of the child (see end_classification.h).
#include "wrapper/end_classification.h"

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "wrapper/messages.h"
#include "wrapper/result_file.h"

namespace {

// Signals that mean quorvel crashed or was killed outright, so that a checkpoint it left is no clean stop.
constexpr int crash_signals[] = {SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGKILL, SIGSEGV, SIGSTKFLT, SIGXCPU, SIGSYS};

bool is_crash_signal(int sig) {
  for (int s : crash_signals)
    if (s == sig) return true;
  return false;
}

int app_error_with_wait_status(int status, int wait_status) {
  return app_error(status, ("wait status " + std::to_string(wait_status)).c_str());
}

}  // namespace

int app_error(int status, const char *why) {
  wrapper_message("app error: %d (%s)", status, why);
  return status;
}

int end_status(int wait_status, const task_paths &paths) {
  bool checkpoint_left = access(paths.checkpoint.c_str(), R_OK) == 0;
  if (WIFSIGNALED(wait_status)) {
    int sig = WTERMSIG(wait_status);
    bool stopped_cleanly = !is_crash_signal(sig) && checkpoint_left;
    return app_error_with_wait_status(stopped_cleanly ? unfinished_status : 128 + sig, wait_status);
  }
  if (WEXITSTATUS(wait_status) != 0) return app_error_with_wait_status(WEXITSTATUS(wait_status), wait_status);
  if (checkpoint_left) return app_error_with_wait_status(unfinished_status, wait_status);
  return package_result(paths);
}
