// merrowin's calls into the BOINC API library: start-up, file-name resolution, fraction done, checkpoints
// granted by the client, and the finish call.
//
// Start-up is boinc_init's with one difference when no client runs the program: the library's lock on its
// slot directory. In a task's slot that lock makes a new start wait for an earlier process that is still
// ending (up to 35 s, then a temporary exit that the client retries). Started by hand, it would keep every
// second copy out of a directory whatever its -u: it waits 35 s in silence and then exits with status 0
// having sieved nothing. There the driver's instance lock (one per set of file names) takes its place.
#include "merrowin/boinc_client.h"

#include <boinc/app_ipc.h>
#include <boinc/boinc_api.h>
#include <boinc/filesys.h>

#include <cstdlib>
#include <cstring>

#include "merrowin/abc_file.h"
#include "merrowin/options.h"
#include "support/alloc.h"
#include "support/output.h"
#include "support/progress.h"

namespace {

bool checkpoint_due() { return boinc_time_to_checkpoint() != 0; }

void checkpoint_written(uint64_t p) {
  write_abc_file(0, p, output_file_name);
  boinc_checkpoint_completed();
}

void fraction_done(double fraction) { boinc_fraction_done(fraction); }

}  // namespace

void client_init() {
  BOINC_OPTIONS options;
  boinc_options_defaults(options);
  // The client writes its init data into the slot before it starts the program.
  options.main_program = boinc_file_exists(INIT_DATA_FILE);
  boinc_init_options(&options);
}

char *client_resolve(const char *name) {
  // Resolved into more than the 511 characters a name may have, so that a longer one is seen, not cut.
  char buffer[max_file_name + 2];
  buffer[0] = '\0';
  boinc_resolve_filename(name, buffer, sizeof buffer);
  buffer[sizeof buffer - 1] = '\0';
  if (strlen(buffer) > max_file_name)
    error("File name longer than %u characters: `%.64s...'.", static_cast<unsigned>(max_file_name), buffer);
  size_t size = strlen(buffer) + 1;
  auto *copy = static_cast<char *>(safe_malloc(size));
  memcpy(copy, buffer, size);
  return copy;
}

void install_client_hooks() {
  progress_hooks.checkpoint_due = checkpoint_due;
  progress_hooks.checkpoint_written = checkpoint_written;
  progress_hooks.fraction_done = fraction_done;
  // boinc_finish waits two seconds before it writes its finish file and exits: the range's end must outlast
  // a stop in that time.
  progress_hooks.done_record = true;
}

void client_finish() {
  boinc_finish(0);
  exit(0);  // boinc_finish does not return; this only tells the compiler so
}
