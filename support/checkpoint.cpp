// The checkpoint file. It is replaced whole at every save: the line is written to "<name>.tmp" in the same
// directory, flushed to disk and renamed over the old file, so that readers (and the next start, after a
// crash or power loss) see either the old or the new line, never an empty or torn one.
#include "support/checkpoint.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/clock.h"
#include "support/files.h"
#include "support/output.h"
#include "support/progress.h"
#include "support/settings.h"

namespace {

using ull = unsigned long long;

std::string temp_name() { return std::string(checkpoint_file_name) + ".tmp"; }

// Makes the rename itself durable; a directory that cannot be opened is left to the file system.
void sync_directory(const char *file_name) {
  std::string dir(file_name);
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

double progress_fraction(uint64_t p) {
  return static_cast<double>(p - range_start) / static_cast<double>(p_max - range_start);
}

void save_checkpoint(uint64_t p) {
  std::string temp = temp_name();
  FILE *f = safe_fopen(temp.c_str(), "w", nullptr);
  if (f == nullptr) {
    // The same warning as for the checkpoint itself: the temporary file is this program's business.
    warning("Failed to open output file `%s'.", checkpoint_file_name);
    return;
  }
  bool ok = fprintf(f, "pmin=%llu,factor_count=%u,cpu_secs=%.3f,frac_done=%f,elapsed_secs=%.3f\n",
                    static_cast<ull>(p), factor_count, cpu_seconds(), progress_fraction(p), elapsed_seconds()) > 0;
  ok = fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  // A checkpoint that may be incomplete never replaces a good one.
  if (!ok || rename(temp.c_str(), checkpoint_file_name) != 0) {
    remove(temp.c_str());
    warning("Problem closing file `%s'.", checkpoint_file_name);
    return;
  }
  sync_directory(checkpoint_file_name);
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
  remove(temp_name().c_str());
}
