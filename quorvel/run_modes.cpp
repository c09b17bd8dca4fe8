// The second half of the start-up: the sequence checks, the tables every prime needs, the per-process file
// names, and then one of three modes (Sobistrator, an explicit range from -p/-P, or the work file's ranges).
#include "quorvel/run_modes.h"

#include <cstdio>

#include "quorvel/factors.h"
#include "quorvel/legendre.h"
#include "quorvel/legendre_cache.h"
#include "quorvel/options.h"
#include "quorvel/sequences.h"
#include "quorvel/sieve_run.h"
#include "quorvel/sobistrator.h"
#include "quorvel/subseq.h"
#include "quorvel/work_ranges.h"
#include "support/checkpoint.h"
#include "support/files.h"
#include "support/output.h"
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
int run_explicit_range() {
  range_start = p_min;
  const uint32_t L = k_max > 720 ? k_max : 720;
  if (!(L < p_min && p_min < p_max && p_max < (1ULL << 56)))
    error("`-p --pmin P0' and `-P --pmax P1' must satisfy %u < P0 < P1 < 2^56.", L);
  if (!factors_opt) factors_file_name = make_file_name("factors", "txt", uid_opt);
  p_min = load_checkpoint(p_min, p_max);
  remove_factored_terms();
  bool complete = sieve_run_code_path();
  return complete ? 0 : 1;
}

}  // namespace

int run_setup_and_modes() {
  build_tables();
  name_files();
  int status;
  if (sobistrator_opt)
    status = run_sobistrator_mode();
  else if (range_start != 0 || p_max != 0)
    status = run_explicit_range();
  else
    status = run_work_file_mode();
  kernel_release_code_path();
  return status;
}
