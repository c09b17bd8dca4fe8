// quorvel-wrapper: runs quorvel as one BOINC task. It stages quorvel, its term file and its command-line file
// into the slot directory, runs quorvel there with no arguments at the lowest priority, relays the client's
// process control as signals, reports progress from quorvel's checkpoint file, and returns quorvel's factors
// with CR LF line endings as the task's result file. A command line that would sieve no explicit range into
// factors.txt and checkpoint.txt is refused before quorvel starts. Its own arguments are ignored.
#include <cstdio>
#include <string>

#include <boinc/boinc_api.h>
#include <boinc/diagnostics.h>

#include "wrapper/command_line.h"
#include "wrapper/end_classification.h"
#include "wrapper/messages.h"
#include "wrapper/poll_loop.h"
#include "wrapper/progress.h"
#include "wrapper/staging.h"
#include "wrapper/task_names.h"

int main() {
  boinc_init_diagnostics(BOINC_DIAG_DUMPCALLSTACKENABLED | BOINC_DIAG_HEAPCHECKENABLED | BOINC_DIAG_REDIRECTSTDERR |
                         BOINC_DIAG_TRACETOSTDERR);
  // The wrapper acts on process control itself and sends its own status messages.
  BOINC_OPTIONS options = {};
  options.main_program = 1;
  options.check_heartbeat = 1;
  options.handle_process_control = 1;
  fprintf(stderr, "BOINC Zentharo quorvel " QV_PROGRAM_VERSION " wrapper\n");
  fprintf(stderr, "Using Torvennis' quorvel " QV_QUORVEL_VERSION " (ARM 32bit)\n\n");
  fflush(stderr);
  boinc_init_options(&options);
  APP_INIT_DATA init_data;
  boinc_get_init_data(init_data);
  double checkpoint_period = checkpoint_period_or_default(init_data.checkpoint_period);

  stage_file(logical_input_name, staged_input_name);
  stage_file(logical_command_name, staged_command_name);
  stage_executable(app_name + ".orig", app_name);
  std::string refusal = command_line_refusal(staged_command_name);
  if (!refusal.empty()) {
    wrapper_message("refused `%s': %s", staged_command_name, refusal.c_str());
    boinc_finish(app_error(refused_status, "command line refused"));
  }

  app_task task;
  boinc_wu_cpu_time(task.starting_cpu);
  task.checkpoint_cpu = task.starting_cpu;
  catch_stop_signals();
  int launch_failure = launch_app(task, app_name);
  if (launch_failure != 0) boinc_finish(launch_failure);

  bool wait_failed = false;
  int wait_status = supervise_app(task, checkpoint_period, &wait_failed);
  if (wait_failed) boinc_finish(app_error(wait_failed_status, "waitpid failed"));
  task_paths paths;
  boinc_resolve_filename_s(logical_result_name, paths.result);
  boinc_finish(end_status(wait_status, paths));
}
