// The checkpoint file. It is replaced whole at every save: the line is written to "<name>.<pid>.tmp" in the same
// directory, flushed to disk and renamed over the old file, so that readers (and the next start, after a
// crash or power loss) see either the old or the new line, never an empty or torn one.
#include "support/checkpoint.h"

#include <cstdio>

#include "support/clock.h"
#include "support/files.h"
#include "support/output.h"
#include "support/program.h"
#include "support/progress.h"
#include "support/replace_file.h"
#include "support/settings.h"

namespace {
using ull = unsigned long long;

// A checkpoint that was not written (opened: its temporary file was created, the write or the commit failed).
// quorvel warns and tries again at the next save; merrowin stops, since it tells the client that the
// checkpoint is there, and a stop by signal would leave none. The open names the checkpoint itself: the
// temporary file is this program's business.
void checkpoint_failed(bool opened) {
  if (program().checkpoint_failure_fatal)
    error(opened ? "Writing to file `%s' failed." : "Failed to open output file `%s'.", checkpoint_file_name);
  warning(opened ? "Problem closing file `%s'." : "Failed to open output file `%s'.", checkpoint_file_name);
}
}  // namespace

double progress_fraction(uint64_t p) {
  return static_cast<double>(p - range_start) / static_cast<double>(p_max - range_start);
}

void save_checkpoint(uint64_t p) {
  FILE *f = safe_fopen(replacement_name(checkpoint_file_name).c_str(), "w", nullptr);
  if (f == nullptr) {
    checkpoint_failed(false);
    return;
  }
  // A checkpoint that may be incomplete never replaces a good one.
  if (fprintf(f, "pmin=%llu,factor_count=%u,cpu_secs=%.3f,frac_done=%f,elapsed_secs=%.3f\n", static_cast<ull>(p),
              factor_count, cpu_seconds(), progress_fraction(p), elapsed_seconds()) <= 0) {
    abandon_replacement(f, checkpoint_file_name);
    checkpoint_failed(true);
    return;
  }
  if (!commit_replacement(f, checkpoint_file_name)) checkpoint_failed(true);
}

uint64_t load_checkpoint(uint64_t pmin, uint64_t pmax) {
  FILE *f = safe_fopen(checkpoint_file_name, "r", nullptr);
  if (f == nullptr) return pmin;
  ull saved = 0;
  unsigned count = 0;
  double cpu = 0, elapsed = 0;
  int fields = fscanf(f, "pmin=%llu,factor_count=%u,cpu_secs=%lf,frac_done=%*f,elapsed_secs=%lf", &saved, &count,
                      &cpu, &elapsed);
  if (fields == EOF || fields == 0) error("Cannot read checkpoint from `%s'.", checkpoint_file_name);
  safe_fclose(f, checkpoint_file_name);
  if (!(pmin < saved && saved < pmax)) return pmin;
  if (!progress_hooks.quiet_resume)
    report(1, "Resuming from checkpoint pmin=%llu in `%s'.", saved, checkpoint_file_name);
  factor_count = count;
  set_cpu_seconds(cpu);
  set_elapsed_seconds(elapsed);
  return saved;
}

void delete_checkpoint() {
  remove(checkpoint_file_name);
  remove(replacement_name(checkpoint_file_name).c_str());
}
