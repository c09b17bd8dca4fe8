// merrowin's driver: everything between the BOINC start and the BOINC finish, one range per run. A range
// resumes from its checkpoint and takes back the factors of its factors file; once it is complete a done
// record stands in for the checkpoint until the process has ended, so that no start sieves it twice.
#include "merrowin/driver.h"

#include <cstdio>
#include <string>

#include "merrowin/abc_file.h"
#include "merrowin/boinc_client.h"
#include "merrowin/factors.h"
#include "merrowin/kernel.h"
#include "merrowin/known_factors.h"
#include "merrowin/options.h"
#include "merrowin/program.h"
#include "merrowin/terms.h"
#include "merrowin/usage.h"
#include "support/alloc.h"
#include "support/checkpoint.h"
#include "support/clock.h"
#include "support/code_path.h"
#include "support/cpu.h"
#include "support/factor_lines.h"
#include "support/files.h"
#include "support/instance_lock.h"
#include "support/mod64.h"
#include "support/output.h"
#include "support/process.h"
#include "support/progress.h"
#include "support/range_run.h"
#include "support/settings.h"
#include "support/work_file.h"

namespace {

using ull = unsigned long long;

// The largest range end B of the work file: B*10^9 stays within 64 bits.
constexpr uint64_t range_end_limit = UINT64_MAX / range_unit;

void stop_output(uint64_t p) { write_abc_file(1, p, output_file_name); }

// Every candidate p must exceed every exponent and the base, and stay below 2^56.
p_floor sieve_floor() {
  if (n_max > b_term) return {n_max, "the largest n"};
  return {b_term, "the base"};
}

// Whether the range is the command line's, where a bound of 0 is one not given (a work file's is A*10^9).
bool range_from_command_line = true;

[[noreturn]] void refuse_range(range_fault fault, const p_range &range, const p_floor &floor) {
  std::string reason =
      range_fault_reason(fault, range.start, range.end, floor, "P0", "P1", range_from_command_line);
  error("Sieve range P0 <= p <= P1 must be in %u < P0 < P1 < 2^%u. %s\n", static_cast<uint32_t>(floor.value),
        mod64_p_bits, reason.c_str());
}

// What -p and -P alone get wrong, said before the input file is read: only the base of -b is known then.
void check_given_range() {
  const p_floor floor = base_opt != 0 ? p_floor{base_opt, "the base"} : p_floor{2, nullptr};
  range_fault fault = given_range_fault(p_min, p_max, floor);
  if (fault != range_fault::none) refuse_range(fault, {p_min, p_min, p_max}, floor);
}

// The start of a range: a done record (a stop after the range's end, before the process had ended) or the
// checkpoint, then the factors found before a stop.
bool range_was_done = false;
bool range_started = false;

bool resume_range(p_range &range) {
  // Only now, with the range checked: dummy terms for exponents the range refuses could take gigabytes. The
  // factors read back are marked in the tables.
  build_term_tables();
  range_started = true;
  range_was_done = load_range_done(range.start, range.end);
  if (range_was_done)
    report(1, "The range %llu <= p <= %llu is complete according to `%s'.", static_cast<ull>(range.start),
           static_cast<ull>(range.end), checkpoint_file_name);
  else
    range.resume = load_checkpoint(range.start, range.end);
  return !range_was_done;
}

const cw_kernel *run_kernel = nullptr;

prime_callback begin_kernel() {
  run_kernel = &cw_kernel_for(run_code_path());
  run_kernel->build(run_code_path());
  return run_kernel->sieve_prime;
}

void release_kernel() { run_kernel->release(); }

const range_steps merrowin_range_steps = {resume_range, remove_factored_terms, begin_kernel, nullptr, release_kernel};

// "no factors" once for a range without factors: a start that found the range done finds the line there
// already, unless the stop came between the done record and the line.
void mark_no_factors() {
  static bool marked = false;
  if (marked || factor_count != 0) return;
  marked = true;
  if (!(range_was_done && last_line_is(factors_file_name, "no factors"))) write_factors_line("no factors\n");
}

void run_command_line_range(uint64_t start) {
  p_range range;
  range.start = start;
  range.end = p_max;
  run_range(range, sieve_floor(), merrowin_range_steps, refuse_range);
}

void run_work_file_range() {
  report(0, "Reading work file `%s' ...", work_file_name);
  uint64_t a = 0, b = 0;
  if (!read_work_range(work_file_name, &a, &b, range_end_limit)) return;
  report(1, "Using range %llu*10^9 <= p <= %llu*10^9 from `%s'.", static_cast<ull>(a), static_cast<ull>(b),
         work_file_name);
  p_range range;
  range.start = a * range_unit;
  range.end = b * range_unit;
  range_from_command_line = false;
  run_range(range, sieve_floor(), merrowin_range_steps, refuse_range);
  // Before the line goes, so that a stop in between leaves the range to a start that finds it done.
  mark_no_factors();
  remove_first_range(work_file_name, a, b);
}

// The done record stays until the BOINC finish ends the process: it waits two seconds first.
[[noreturn]] void finish() {
  mark_no_factors();
  if (range_started) delete_checkpoint_at_exit();
  fflush(stdout);
  client_finish();
}

const char *resolved(const char *name) { return name == nullptr ? nullptr : client_resolve(name); }

// The per-process default base[-UID].extension, resolved through the client.
const char *resolved_default(const char *base, const char *extension) {
  char *name = make_file_name(base, extension, uid_opt);
  const char *file = client_resolve(name);
  safe_free(name);
  return file;
}

// The file named by an option, else the default base[-UID].txt; resolved through the client.
const char *resolved_or_default(const char *given, const char *base) {
  return given != nullptr ? client_resolve(given) : resolved_default(base, "txt");
}

}  // namespace

int merrowin_main(int argc, char **argv) {
  client_init();
  set_program(merrowin_program);
  set_elapsed_seconds(0);
  set_cpu_seconds(0);
  if (argc == 1) {
    char *command_line_file = client_resolve("merrowin-command-line.txt");
    read_command_line_file(&argc, &argv, command_line_file);
    safe_free(command_line_file);
  }

  int first_argument = parse_options(argc, argv);
  if (first_argument < 0) return 1;

  print_banner();
  if (verbose_opt >= 1) print_build_line();
  if (help_opt) {
    print_usage();
    return 0;
  }
  if (!cw_opt[0] && !cw_opt[1]) cw_opt[0] = cw_opt[1] = 1;

  log_file_name = resolved_default("merrowin", "log");
  // Before any other file is read or written: a second copy with the same names would sieve the range
  // again beside this one (every factor twice) or undo its work.
  lock_instance(make_file_name("merrowin", "lock", uid_opt));
  checkpoint_file_name = resolved_or_default(checkpoint_file_name, "checkpoint");
  factors_file_name = resolved_or_default(factors_file_name, "factors");
  work_file_name = resolved_or_default(work_file_name, "work");
  input_file_name = client_resolve(input_file_name);
  output_file_name = resolved(output_file_name);
  known_factors_file_name = resolved(known_factors_file_name);

  select_code_path(code_path_opt);
  print_code_path();
  set_cache_sizes(l1_cache_opt, l2_cache_opt);
  if (priority_opt != 0) set_priority(priority_opt);

  if (first_argument < argc) error("Unhandled argument %s.", argv[first_argument]);
  if (n_min >= n_max) error("-n --nmin N0 and -N --nmax N1 must satisfy N0 < N1.");

  if (p_max != 0) check_given_range();
  uint64_t sieved_to = read_abc_file(input_file_name, p_min);
  remove_known_factors(known_factors_file_name);
  sort_term_lists();
  term_count = total_terms();

  install_client_hooks();
  progress_hooks.stop_output = stop_output;
  progress_hooks.primes_rate = report_primes_opt != 0;
  if (p_max != 0)
    run_command_line_range(p_min != 0 ? p_min : sieved_to);
  else
    run_work_file_range();
  finish();
}
