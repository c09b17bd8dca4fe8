// The checkpoint file. It is replaced whole at every save: the line is written to "<name>.<pid>.tmp" in the same
// directory, flushed to disk and renamed over the old file, so that readers (and the next start, after a
// crash or power loss) see either the old or the new line, never an empty or torn one. The done record is
// written the same way, so that it replaces the last checkpoint in one step: at no moment is there neither.
#include "support/checkpoint.h"

#include <cstdio>
#include <cstdlib>

#include "support/clock.h"
#include "support/files.h"
#include "support/output.h"
#include "support/program.h"
#include "support/progress.h"
#include "support/replace_file.h"
#include "support/settings.h"

namespace {

using ull = unsigned long long;

enum class write_result { written, not_opened, not_written };

// A checkpoint that was not written (not_written: its temporary file was created, the write or the commit
// failed). quorvel warns and tries again at the next save; merrowin stops (when may_stop), since it tells the
// client that the checkpoint is there, and a stop by signal would leave none. The open names the checkpoint
// itself: the temporary file is this program's business.
void checkpoint_failed(write_result r, bool may_stop) {
  const bool opened = r == write_result::not_written;
  if (may_stop && program().checkpoint_failure_fatal)
    error(opened ? "Writing to file `%s' failed." : "Failed to open output file `%s'.", checkpoint_file_name);
  warning(opened ? "Problem closing file `%s'." : "Failed to open output file `%s'.", checkpoint_file_name);
}

// The checkpoint line for p, followed by suffix (before the line end). Whatever fails, the old file stays.
write_result write_checkpoint(uint64_t p, const char *suffix) {
  FILE *f = safe_fopen(replacement_name(checkpoint_file_name).c_str(), "w", nullptr);
  if (f == nullptr) return write_result::not_opened;
  // A checkpoint that may be incomplete never replaces a good one.
  if (fprintf(f, "pmin=%llu,factor_count=%u,cpu_secs=%.3f,frac_done=%f,elapsed_secs=%.3f%s\n", static_cast<ull>(p),
              factor_count, cpu_seconds(), progress_fraction(p), elapsed_seconds(), suffix) <= 0) {
    abandon_replacement(f, checkpoint_file_name);
    return write_result::not_written;
  }
  return commit_replacement(f, checkpoint_file_name) ? write_result::written : write_result::not_written;
}

struct checkpoint_line {
  int fields = 0;  // fields read, 0 or EOF when none
  ull pmin = 0;
  unsigned count = 0;
  double cpu = 0, elapsed = 0;
  bool done = false;  // a done record, of the range done_from..pmin
  ull done_from = 0;
};

// The checkpoint file's line; false when there is no file.
bool read_checkpoint(checkpoint_line *line) {
  FILE *f = safe_fopen(checkpoint_file_name, "r", nullptr);
  if (f == nullptr) return false;
  line->fields = fscanf(f, "pmin=%llu,factor_count=%u,cpu_secs=%lf,frac_done=%*f,elapsed_secs=%lf", &line->pmin,
                        &line->count, &line->cpu, &line->elapsed);
  line->done = line->fields == 4 && fscanf(f, ",done_from=%llu", &line->done_from) == 1;
  safe_fclose(f, checkpoint_file_name);
  return true;
}

}  // namespace

double progress_fraction(uint64_t p) {
  return static_cast<double>(p - range_start) / static_cast<double>(p_max - range_start);
}

void save_checkpoint(uint64_t p) {
  write_result r = write_checkpoint(p, "");
  if (r != write_result::written) checkpoint_failed(r, true);
}

uint64_t load_checkpoint(uint64_t pmin, uint64_t pmax) {
  checkpoint_line line;
  if (!read_checkpoint(&line)) return pmin;
  if (line.fields == EOF || line.fields == 0) error("Cannot read checkpoint from `%s'.", checkpoint_file_name);
  const ull saved = line.pmin;
  if (line.done || !(pmin < saved && saved < pmax)) return pmin;
  if (!progress_hooks.quiet_resume)
    report(1, "Resuming from checkpoint pmin=%llu in `%s'.", saved, checkpoint_file_name);
  factor_count = line.count;
  set_cpu_seconds(line.cpu);
  set_elapsed_seconds(line.elapsed);
  return saved;
}

void delete_checkpoint() {
  remove(checkpoint_file_name);
  remove(replacement_name(checkpoint_file_name).c_str());
}

void save_range_done() {
  char suffix[40];
  snprintf(suffix, sizeof suffix, ",done_from=%llu", static_cast<ull>(range_start));
  // Never fatal: the range is done, and without the record the last checkpoint stays, from which a start
  // before the process's end sieves the rest again.
  write_result r = write_checkpoint(p_max, suffix);
  if (r != write_result::written) checkpoint_failed(r, false);
}

bool load_range_done(uint64_t pmin, uint64_t pmax) {
  checkpoint_line line;
  return read_checkpoint(&line) && line.done && line.done_from == pmin && line.pmin == pmax;
}

void delete_checkpoint_at_exit() {
  static bool registered = false;
  if (!registered) atexit(delete_checkpoint);
  registered = true;
}
