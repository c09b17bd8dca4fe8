// The end of the child (see end_classification.h).
#include "wrapper/end_classification.h"

#include <unistd.h>

#include <csignal>

#include "wrapper/messages.h"
#include "wrapper/result_file.h"

namespace {

// Signals that mean quorvel crashed or was killed outright.
bool is_crash_signal(int sig) {
  switch (sig) {
    case SIGILL:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGKILL:
    case SIGSEGV:
    case SIGSTKFLT:
    case SIGXCPU:
    case SIGSYS:
      return true;
    default:
      return false;
  }
}

}  // namespace

int app_error(int status) {
  wrapper_message("app error: %d", status);
  return status;
}

int end_status(int wait_status, const task_paths &paths) {
  int sig = wait_status & 0x7f;
  bool signalled = sig != 0 && sig != 0x7f;
  if (signalled && is_crash_signal(sig)) return app_error(wait_status);
  if (!signalled && ((wait_status >> 8) & 0xff) != 0) return app_error(wait_status);
  if (access(paths.checkpoint.c_str(), R_OK) == 0) return app_error(1000);
  if (signalled) return app_error(wait_status);
  return package_result(paths);
}
