// merrowin's calls into the BOINC API library: start-up, file-name resolution, fraction done, checkpoints
// granted by the client, and the finish call.
#include "merrowin/boinc_client.h"

#include <boinc/boinc_api.h>

#include <cstdlib>
#include <cstring>

#include "merrowin/abc_file.h"
#include "merrowin/options.h"
#include "support/alloc.h"
#include "support/progress.h"

namespace {

bool checkpoint_due() { return boinc_time_to_checkpoint() != 0; }

void checkpoint_written(uint64_t p) {
  write_abc_file(0, p, output_file_name);
  boinc_checkpoint_completed();
}

void fraction_done(double fraction) { boinc_fraction_done(fraction); }

}  // namespace

void client_init() { boinc_init(); }

char *client_resolve(const char *name) {
  char buffer[512];
  buffer[0] = '\0';
  boinc_resolve_filename(name, buffer, sizeof buffer);
  buffer[sizeof buffer - 1] = '\0';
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
