// The second half of the start-up: the sequence checks, the tables every prime needs, the per-process file
// names, and then one of three modes (Sobistrator, an explicit range from -p/-P, or the work file's ranges).
#include "quorvel/run_modes.h"

#include <cstdio>

#include "quorvel/legendre.h"
#include "quorvel/legendre_cache.h"
#include "quorvel/options.h"
#include "quorvel/ranges.h"
#include "quorvel/sequences.h"
#include "quorvel/sieve_run.h"
#include "quorvel/sobistrator.h"
#include "quorvel/subseq.h"
#include "quorvel/work_ranges.h"
#include "support/files.h"
#include "support/range_run.h"
#include "support/settings.h"

namespace {

void build_tables() {
  check_sequences();
  split_sequences();
  fill_divisor_tables();
  if (cache_opt) {
    build_legendre_tables(nullptr);
    save_cache_file(cache_file_name);
  } else {
    build_legendre_tables(cache_file_name);
    if (cache_file_opt) {
      FILE *test = fopen(cache_file_name, "rb");
      if (test == nullptr)
        save_cache_file(cache_file_name);
      else
        fclose(test);
    }
  }
}

void name_files() {
  if (sobistrator_opt) {
    sob_status_file_name = make_file_name(riesel_opt && !sierpinski_opt ? "RieselStatus" : "SoBStatus", "dat", uid_opt);
    sob_range_file_name = make_file_name("nextrange", "txt", uid_opt);
    if (!factors_opt) factors_file_name = make_file_name("fact", "txt", uid_opt);
    if (duplicates_file_name == nullptr) duplicates_file_name = make_file_name("factexcl", "txt", uid_opt);
  }
  checkpoint_file_name = make_file_name("checkpoint", "txt", uid_opt);
}

// Returns 0 when the range is done, 1 when it ended incomplete (the checkpoint stays for the next start).
int run_explicit_range(const requested_range &requested) {
  if (!factors_opt) factors_file_name = make_file_name("factors", "txt", uid_opt);
  p_range range;
  range.start = requested.start;
  range.end = requested.end;
  return run_range(range, sieve_floor(), checkpoint_range_steps, refuse_given_range) ? 0 : 1;
}

}  // namespace

int run_setup_and_modes(const requested_range &requested) {
  build_tables();
  name_files();
  int status;
  if (sobistrator_opt)
    status = run_sobistrator_mode(requested);
  else if (requested.given)
    status = run_explicit_range(requested);
  else
    status = run_work_file_mode();
  kernel_release();
  return status;
}
