// quorvel's start-up: clocks, arguments (from the command-line file when there are none), options, banner,
// process settings, the checks between options, the input file(s); then the run set-up takes over.
#include "quorvel/driver.h"

#include <csignal>
#include <cstdio>

#include "quorvel/abcd_file.h"
#include "quorvel/dat_file.h"
#include "quorvel/option_parser.h"
#include "quorvel/options.h"
#include "quorvel/program.h"
#include "quorvel/ranges.h"
#include "quorvel/run_modes.h"
#include "quorvel/sequences.h"
#include "quorvel/usage.h"
#include "support/clock.h"
#include "support/code_path.h"
#include "support/cpu.h"
#include "support/files.h"
#include "support/instance_lock.h"
#include "support/output.h"
#include "support/process.h"
#include "support/progress.h"
#include "support/settings.h"

namespace {

// What the input file(s) held: the terms and the first header's "Sieved to" value (0: none).
struct input_read {
  uint32_t terms = 0;
  uint64_t sieved_to = 0;
};

// c = +1 or -1: a dat file of that sign; c = 0: an ABCD file. given_pmin: -p, for the warning of an ABCD
// header that says otherwise.
input_read read_terms(const char *file_name, int32_t c, uint64_t given_pmin) {
  report(0, "Reading `%s' ...", file_name);
  input_read read;
  if (c == 0) {
    abcd_read abcd = read_abcd_file(file_name, given_pmin);
    read = {abcd.terms, abcd.sieved_to};
  } else {
    read.terms = read_dat_file(file_name, c);
  }
  if (read.terms == 0) error("Invalid or unrecognised file `%s'.", file_name);
  return read;
}

input_read read_input(uint64_t given_pmin) {
  if (sierpinski_opt && riesel_opt) {
    if (input_file_name != nullptr) error("Not all three of -i -s -r can be used together.");
    input_read read = read_terms("SoB.dat", +1, given_pmin);
    read.terms += read_terms("riesel.dat", -1, given_pmin).terms;
    return read;
  }
  if (sierpinski_opt) return read_terms(input_file_name != nullptr ? input_file_name : "SoB.dat", +1, given_pmin);
  if (riesel_opt) return read_terms(input_file_name != nullptr ? input_file_name : "riesel.dat", -1, given_pmin);
  return read_terms(input_file_name != nullptr ? input_file_name : "qv5data.txt", 0, given_pmin);
}

}  // namespace

int quorvel_main(int argc, char **argv) {
  set_program(quorvel_program);
  set_elapsed_seconds(0);
  set_cpu_seconds(0);
  if (argc == 1) read_command_line_file(&argc, &argv, "quorvel-command-line.txt");

  int first_argument = parse_options(argc, argv);
  if (first_argument < 0) return 1;

  print_banner();
  if (verbose_opt >= 1) print_build_line();
  if (help_opt) {
    print_usage();
    return 0;
  }

  if (affinity_opt != 0 && num_children == 0) set_affinity(child_affinity[0]);
  install_signal_event(SIGUSR1);
  install_signal_event(SIGUSR2);  // signal 12: caught so that it no longer ends the program

  log_file_name = make_file_name("quorvel", "log", uid_opt);
  // Before any other file is read or written: a second copy with the same names would undo this one's work.
  lock_instance(make_file_name("quorvel", "lock", uid_opt));

  if (subseq_Q % 2 != 0) error("Subsequence base exponent Q=%u is not a multiple of %u.", subseq_Q, 2u);
  if (subseq_Q != 0 && congruence_modulus % subseq_Q != 0)
    error("Subsequence base exponent Q=%u is not a divisor of %u.", subseq_Q, congruence_modulus);

  if (cache_opt && cache_file_opt) error("-c --cache and -C --cache-file switches are mutually exclusive.");
  if (no_lookup_opt && (cache_opt || cache_file_opt))
    error("-x --no-lookup and %s switches are mutually exclusive.", cache_opt ? "-c --cache" : "-C --cache-file");

  select_code_path(neon_opt);
  print_code_path();

  set_cache_sizes(l1_cache_opt, l2_cache_opt);
  if (priority_opt != 0) set_priority(priority_opt);

  if (first_argument < argc) error("Unhandled argument %s.", argv[first_argument]);

  // -p and -P as given: whatever they alone get wrong is said before the input file is read.
  requested_range requested;
  requested.given = p_min != 0 || p_max != 0;
  requested.end = p_max;
  if (requested.given) check_given_range(p_min, p_max);
  input_read input = read_input(p_min);
  term_count = input.terms;
  requested.start = p_min != 0 ? p_min : input.sieved_to;

  if (verbose_opt >= 1) {
    if (dual_opt)
      report(1, "Sieving dual form sequences %u^n+/-k.", b_term);
    else
      report(1, "Sieving standard form sequences k*%u^n+/-1.", b_term);
  }
  return run_setup_and_modes(requested);
}
