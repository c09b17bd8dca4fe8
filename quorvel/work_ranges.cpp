// Work-file mode: read the first range A,B of the work file, sieve A*10^9 .. B*10^9 into factorsA.txt,
// remove that line, and go on until the file holds no range. A stop by a signal never reaches the removal,
// so the next start finds the same line, its checkpoint resumes it and its factors file gives back the
// factors found before the stop.
#include "quorvel/work_ranges.h"

#include <cstdint>
#include <cstdio>

#include "quorvel/factors.h"
#include "quorvel/options.h"
#include "quorvel/sequences.h"
#include "quorvel/sieve_run.h"
#include "support/alloc.h"
#include "support/checkpoint.h"
#include "support/events.h"
#include "support/files.h"
#include "support/output.h"
#include "support/settings.h"
#include "support/work_file.h"

namespace {

constexpr uint64_t range_unit = 1000000000ULL;

// The per-range factors file name, owned here while -f is not given.
char *range_factors_file_name = nullptr;

}  // namespace

bool run_sieve_range() { return sieve_run_code_path(); }

int run_work_file_mode() {
  char *work_file_name = make_file_name("qv5work", "txt", uid_opt);
  for (;;) {
    report(0, "Reading project work file `%s' ...", work_file_name);
    uint64_t a = 0, b = 0;
    if (!read_work_range(work_file_name, &a, &b)) break;

    if (!factors_opt) {
      char base[32];
      snprintf(base, sizeof base, "factors%llu", static_cast<unsigned long long>(a));
      safe_free(range_factors_file_name);
      range_factors_file_name = make_file_name(base, "txt", uid_opt);
      factors_file_name = range_factors_file_name;
    }

    p_min = a * range_unit;
    p_max = b * range_unit;
    if (p_min <= k_max) {
      p_min = static_cast<uint64_t>(k_max) + 1;
      warning("Range start %llu too low in `%s'.", static_cast<unsigned long long>(a), work_file_name);
      warning("Starting sieve at p=%llu.", static_cast<unsigned long long>(p_min));
    }
    if (p_max <= p_min) error("Range end %llu too low in `%s'.", static_cast<unsigned long long>(b), work_file_name);

    range_start = p_min;
    factor_count = 0;
    p_min = load_checkpoint(p_min, p_max);
    remove_factored_terms();
    raise_event(EV_RESTART);
    // An incomplete range keeps its line: its checkpoint resumes it at the next start.
    if (!run_sieve_range()) {
      safe_free(work_file_name);
      return 1;
    }
    remove_first_range(work_file_name, a, b);
  }
  safe_free(work_file_name);
  return 0;
}
