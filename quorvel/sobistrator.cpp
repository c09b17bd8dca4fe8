// Sobistrator compatibility mode. The status file holds the current range ("pmax=..", "pmin=..") followed by
// progress lines and, once finished, "Done"; a resumed range starts at its last progress line. The queue file
// holds further ranges; taking one makes it the status file's range before it leaves the queue, so a stop
// between the two rewrites can repeat a range but never lose one.
#include "quorvel/sobistrator.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "quorvel/options.h"
#include "quorvel/ranges.h"
#include "quorvel/sieve_run.h"
#include "support/append_line.h"
#include "support/checkpoint.h"
#include "support/clock.h"
#include "support/files.h"
#include "support/output.h"
#include "support/progress.h"
#include "support/range_run.h"
#include "support/replace_file.h"

const char *sob_status_file_name = nullptr;
const char *sob_range_file_name = nullptr;

namespace {

constexpr uint32_t max_queued_ranges = 128;

// Rate base of the progress lines, apart from the status line's.
uint64_t progress_p = 0;
uint32_t progress_ms = 0;

// Whether the last read_sob_progress found "Done". Without it a progress line at pmax still leaves pmax
// itself to sieve: a stop served just before the last prime writes that line.
bool range_done = false;

using ull = unsigned long long;

// The status or queue file for reading, or none when it does not exist. One that exists but cannot be
// opened is fatal: taken for an empty one, it would end the work with "No more work".
FILE *open_sob_file(const char *file_name) {
  FILE *f = safe_fopen(file_name, "r", nullptr);
  if (f == nullptr && errno != ENOENT && errno != ENOTDIR) error("Failed to open input file `%s'.", file_name);
  return f;
}

// next_data_line, with a read error (a directory reads as one) fatal instead of an end of file.
const char *data_line(FILE *stream, const char *file_name) {
  const char *line = next_data_line(stream);
  if (line == nullptr && ferror(stream)) error("Error while reading `%s'.", file_name);
  return line;
}

// One range: two data lines "pmin=.." and "pmax=.." in either order. 0 when no data line is left.
int read_range(FILE *stream, const char *file_name, ull *pmin, ull *pmax) {
  const char *line = data_line(stream, file_name);
  if (line == nullptr) return 0;
  ull first = 0, second = 0;
  bool min_first = sscanf(line, "pmin=%llu", &first) == 1;
  if (!min_first && sscanf(line, "pmax=%llu", &first) != 1) line_error("Unparsed range", nullptr, file_name);
  line = data_line(stream, file_name);
  if (line == nullptr) line_error("Incomplete range", nullptr, file_name);
  if (sscanf(line, min_first ? "pmax=%llu" : "pmin=%llu", &second) != 1)
    line_error("Unparsed range", nullptr, file_name);
  *pmin = min_first ? first : second;
  *pmax = min_first ? second : first;
  if (*pmin >= *pmax) line_error("Invalid range", nullptr, file_name);
  return 1;
}

// The file a refused range came from: the status file for the first range, the queue for the rest.
const char *range_source = nullptr;

[[noreturn]] void refuse_sob_range(range_fault fault, const p_range &range, const p_floor &floor) {
  error("pmin=%llu,pmax=%llu from `%s' does not satisfy %u < pmin < pmax < 2^56. %s", static_cast<ull>(range.start),
        static_cast<ull>(range.end), range_source, static_cast<uint32_t>(floor.value),
        range_fault_reason(fault, range.start, range.end, floor, "pmin", "pmax", false).c_str());
}

// The status file tells where a range stands; the checkpoint is read only for the count and the clocks it
// restores. Nothing is left once the status file says "Done".
bool resume_from_status(p_range &range) {
  load_checkpoint(range.start, range.end);
  range.resume = read_sob_progress(range.start, range.end);
  return !range_done;
}

const range_steps status_range_steps = {resume_from_status, nullptr, sieve_begin, sieve_finish, nullptr};

// The status file follows the run: a progress line before every checkpoint and at an unfinished stop, "Done"
// at the range end; no "Resuming from checkpoint" line, since the status file tells where the range stands.
void set_sobistrator_hooks() {
  progress_hooks.before_save = append_sob_progress;
  progress_hooks.stopped_unfinished = append_sob_progress;
  progress_hooks.stopped_finished = append_sob_done;
  progress_hooks.quiet_resume = true;
}

}  // namespace

void write_sob_status(uint64_t pmin, uint64_t pmax) {
  FILE *f = begin_replacement(sob_status_file_name);
  fprintf(f, "pmax=%llu\npmin=%llu\n", static_cast<ull>(pmax), static_cast<ull>(pmin));
  end_replacement(f, sob_status_file_name);
}

void append_sob_progress(uint64_t p) {
  uint32_t ms = clock_ms();
  if (ms == progress_ms) return;
  uint32_t rate = static_cast<uint32_t>((p - progress_p) / static_cast<uint32_t>(ms - progress_ms));
  char line[64];
  snprintf(line, sizeof line, "pmin=%llu @ %u kp/s\n", static_cast<ull>(p), rate);
  append_result result = append_line(sob_status_file_name, line, warning);
  if (result == append_result::not_opened) return;
  if (result == append_result::not_written) warning("Writing to file `%s' failed.", sob_status_file_name);
  progress_p = p;
  progress_ms = ms;
}

void append_sob_done() {
  if (append_line(sob_status_file_name, "Done\n", warning) == append_result::not_written)
    warning("Writing to file `%s' failed.", sob_status_file_name);
}

int read_sob_range(uint64_t *pmin_out, uint64_t *pmax_out) {
  FILE *f = open_sob_file(sob_status_file_name);
  if (f == nullptr) return 0;
  ull lo = 0, hi = 0;
  if (!read_range(f, sob_status_file_name, &lo, &hi)) {
    safe_fclose(f, sob_status_file_name);
    return 0;
  }
  *pmin_out = lo;
  *pmax_out = hi;
  report(1, "Continuing with range pmin=%llu,pmax=%llu in `%s'.", lo, hi, sob_status_file_name);
  safe_fclose(f, sob_status_file_name);
  return 1;
}

uint64_t read_sob_progress(uint64_t pmin, uint64_t pmax) {
  uint64_t r = pmin;
  range_done = false;
  FILE *f = open_sob_file(sob_status_file_name);
  ull lo = 0, hi = 0;
  if (f != nullptr && read_range(f, sob_status_file_name, &lo, &hi) && lo == pmin && hi == pmax) {
    const char *line;
    ull v = 0;
    while ((line = data_line(f, sob_status_file_name)) != nullptr && sscanf(line, "pmin=%llu", &v) == 1) {
      r = v;
      // Each progress line is checked as it is read, so the message names the line at fault.
      if (r < pmin || r > pmax) line_error("Invalid checkpoint", nullptr, sob_status_file_name);
    }
    if (line != nullptr && strncmp(line, "Done", 4) == 0) {
      r = pmax;
      range_done = true;
    }
    if (pmin < r && r < pmax)
      report(1, "Resuming from checkpoint pmin=%llu in `%s'.", static_cast<ull>(r), sob_status_file_name);
  }
  if (f != nullptr) safe_fclose(f, sob_status_file_name);
  progress_p = r;
  progress_ms = clock_ms();
  return r;
}

int take_next_range(uint64_t *pmin_out, uint64_t *pmax_out) {
  FILE *f = open_sob_file(sob_range_file_name);
  if (f == nullptr) return 0;
  ull next_lo = 0, next_hi = 0;
  if (!read_range(f, sob_range_file_name, &next_lo, &next_hi)) {
    safe_fclose(f, sob_range_file_name);
    return 0;
  }
  static ull rest[max_queued_ranges - 1][2];
  uint32_t count = 0;
  ull lo = 0, hi = 0;
  while (read_range(f, sob_range_file_name, &lo, &hi)) {
    if (count == max_queued_ranges - 1) {
      safe_fclose(f, sob_range_file_name);
      error("Too many ranges (max %u) in `%s'", max_queued_ranges, sob_range_file_name);
    }
    rest[count][0] = lo;
    rest[count][1] = hi;
    count++;
  }
  safe_fclose(f, sob_range_file_name);

  write_sob_status(next_lo, next_hi);
  FILE *queue = begin_replacement(sob_range_file_name);
  for (uint32_t i = 0; i < count; i++) fprintf(queue, "pmax=%llu\npmin=%llu\n", rest[i][1], rest[i][0]);
  end_replacement(queue, sob_range_file_name);

  *pmin_out = next_lo;
  *pmax_out = next_hi;
  report(1, "Starting new range pmin=%llu,pmax=%llu from `%s'.", next_lo, next_hi, sob_range_file_name);
  return 1;
}

int run_sobistrator_mode(const requested_range &requested) {
  set_sobistrator_hooks();
  p_range range;
  if (requested.given) {
    range.start = requested.start;
    range.end = requested.end;
    range_fault fault = range_fault_of(range.start, range.end, sieve_floor());
    if (fault != range_fault::none) refuse_given_range(fault, range, sieve_floor());
    uint64_t lo = 0, hi = 0;
    if (read_sob_range(&lo, &hi)) {
      if (lo != range.start || hi != range.end) {
        warning("Discarding existing range in `%s'.", sob_status_file_name);
        write_sob_status(range.start, range.end);
      }
    } else {
      write_sob_status(range.start, range.end);
    }
  } else if (!read_sob_range(&range.start, &range.end) && !take_next_range(&range.start, &range.end)) {
    report(1, "No more work in `%s'.", sob_range_file_name);
    return 0;
  }
  // The first range is in the status file by now, wherever it came from; the later ones come from the queue.
  range_source = requested.given ? sob_range_file_name : sob_status_file_name;
  for (;;) {
    // An incomplete range keeps its status: the next start resumes it from the status file.
    if (!run_range(range, sieve_floor(), status_range_steps, refuse_sob_range)) return 1;
    range_source = sob_range_file_name;
    if (!take_next_range(&range.start, &range.end)) break;
  }
  report(1, "No more work in `%s'.", sob_range_file_name);
  return 0;
}
