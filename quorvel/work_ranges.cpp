// Work-file mode: read the first range A,B of the work file, sieve A*10^9 .. B*10^9 into factorsA.txt,
// remove that line, and go on until the file holds no range. A stop by a signal never reaches the removal,
// so the next start finds the same line, its checkpoint resumes it and its factors file gives back the
// factors found before the stop.
#include "quorvel/work_ranges.h"

#include <cstdint>
#include <cstdio>

#include "quorvel/options.h"
#include "quorvel/ranges.h"
#include "support/alloc.h"
#include "support/files.h"
#include "support/mod64.h"
#include "support/output.h"
#include "support/range_run.h"
#include "support/settings.h"
#include "support/work_file.h"

namespace {

// The largest range end B: B*10^9 stays below 2^56.
constexpr uint64_t range_end_limit = (mod64_p_limit - 1) / range_unit;

// The per-range factors file name, owned here while -f is not given.
char *range_factors_file_name = nullptr;

const char *work_file_name = nullptr;
unsigned long long range_b = 0;  // B of the current line, for the refusal

// A start moved past the line's end (a start at or below the floor moves to just above it).
[[noreturn]] void refuse_work_range(range_fault, const p_range &, const p_floor &) {
  error("Range end %llu too low in `%s'.", range_b, work_file_name);
}

}  // namespace

int run_work_file_mode() {
  char *file_name = make_file_name("qv5work", "txt", uid_opt);
  work_file_name = file_name;
  for (;;) {
    report(0, "Reading project work file `%s' ...", file_name);
    uint64_t a = 0, b = 0;
    if (!read_work_range(file_name, &a, &b, range_end_limit)) break;

    if (!factors_opt) {
      char base[32];
      snprintf(base, sizeof base, "factors%llu", static_cast<unsigned long long>(a));
      safe_free(range_factors_file_name);
      range_factors_file_name = make_file_name(base, "txt", uid_opt);
      factors_file_name = range_factors_file_name;
    }

    p_range range;
    range.start = a * range_unit;
    range.end = b * range_unit;
    const p_floor floor = sieve_floor();
    if (range_fault_of(range.start, range.end, floor) == range_fault::start_too_low) {
      range.start = floor.value + 1;
      warning("Range start %llu too low in `%s'.", static_cast<unsigned long long>(a), file_name);
      warning("Starting sieve at p=%llu.", static_cast<unsigned long long>(range.start));
    }
    range_b = b;
    // An incomplete range keeps its line: its checkpoint resumes it at the next start.
    if (!run_range(range, floor, checkpoint_range_steps, refuse_work_range)) {
      safe_free(file_name);
      return 1;
    }
    remove_first_range(file_name, a, b);
  }
  safe_free(file_name);
  return 0;
}
