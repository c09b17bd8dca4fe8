// merrowin's command-line options: the settings and the parser that fills them.
//
// To add an option:
//   1. Give it a setting (merrowin/options.h, defined and reset to its default here) named ..._opt.
//   2. Add its letter to short_options (followed by ':' when it takes an argument); a long-only option gets
//      an internal code above every character in the enum below.
//   3. Add its entry to long_options, in the order of the usage text.
//   4. Handle its code in handle_option; a bad value ends with bad_argument(code, arg, reason).
//   5. Add its line to print_usage (merrowin/usage.cpp) and a case to tests/e2e/merrowin_refusals_test.cpp.
#include "merrowin/options.h"

#include <getopt.h>

#include <cstdlib>

#include "support/option_parsing.h"
#include "support/process.h"
#include "support/settings.h"

uint32_t base_opt;
int cw_opt[2];
uint32_t dummy_opt;
int multisieve_opt;
int report_primes_opt;
const char *output_file_name;
const char *input_file_name = "sieve.txt";
const char *known_factors_file_name;
const char *work_file_name;
const char *uid_opt;
path_option code_path_opt;
int priority_opt;
int help_opt;
uint64_t l1_cache_opt, l2_cache_opt;

namespace {

enum { opt_novfp = 256, opt_neon };

const char short_options[] = "k:mRp:P:i:o:n:N:b:CWf:w:c:u:s:d:l:L:zZA:qvh";

const struct option long_options[] = {
    {"pmin", required_argument, nullptr, 'p'},
    {"pmax", required_argument, nullptr, 'P'},
    {"input", required_argument, nullptr, 'i'},
    {"output", required_argument, nullptr, 'o'},
    {"nmin", required_argument, nullptr, 'n'},
    {"nmax", required_argument, nullptr, 'N'},
    {"base", required_argument, nullptr, 'b'},
    {"cullen", no_argument, nullptr, 'C'},
    {"woodall", no_argument, nullptr, 'W'},
    {"factors", required_argument, nullptr, 'f'},
    {"work", required_argument, nullptr, 'w'},
    {"checkpoint", required_argument, nullptr, 'c'},
    {"uid", required_argument, nullptr, 'u'},
    {"save", required_argument, nullptr, 's'},
    {"known", required_argument, nullptr, 'k'},
    {"dummy", required_argument, nullptr, 'd'},
    {"multisieve", no_argument, nullptr, 'm'},
    {"report-primes", no_argument, nullptr, 'R'},
    {"L1-cache", required_argument, nullptr, 'l'},
    {"L2-cache", required_argument, nullptr, 'L'},
    {"novfp", no_argument, nullptr, opt_novfp},
    {"neon", no_argument, nullptr, opt_neon},
    {"lower-priority", no_argument, nullptr, 'z'},
    {"raise-priority", no_argument, nullptr, 'Z'},
    {"affinity", required_argument, nullptr, 'A'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

void set_defaults() {
  p_min = p_max = 0;
  n_min = 0;
  n_max = UINT32_MAX;
  base_opt = 0;
  cw_opt[0] = cw_opt[1] = 0;
  dummy_opt = 0;
  multisieve_opt = report_primes_opt = 0;
  output_file_name = nullptr;
  input_file_name = "sieve.txt";
  known_factors_file_name = nullptr;
  work_file_name = nullptr;
  factors_file_name = nullptr;
  checkpoint_file_name = nullptr;
  uid_opt = nullptr;
  code_path_opt = path_option::automatic;
  priority_opt = 0;
  save_period = 5;
  quiet_opt = verbose_opt = 0;
  help_opt = 0;
  l1_cache_opt = l2_cache_opt = 0;
}

void handle_option(int code, const char *arg) {
  switch (code) {
    case 'p': p_min = parse_number(code, arg, UINT64_MAX); break;
    case 'P': p_max = parse_number(code, arg, UINT64_MAX); break;
    case 'i': input_file_name = arg; break;
    case 'o': output_file_name = arg; break;
    case 'n': n_min = static_cast<uint32_t>(parse_number(code, arg, UINT32_MAX)); break;
    case 'N': n_max = static_cast<uint32_t>(parse_number(code, arg, UINT32_MAX)); break;
    case 'b':
      base_opt = parse_unsigned(arg);
      if (base_opt < 2) bad_argument(code, arg, "is out of range");
      break;
    case 'C': cw_opt[1] = 1; break;
    case 'W': cw_opt[0] = 1; break;
    case 'f': factors_file_name = arg; break;
    case 'w': work_file_name = arg; break;
    case 'c': checkpoint_file_name = arg; break;
    case 'u': uid_opt = arg; break;
    // Minutes, so that the period in seconds still fits.
    case 's': save_period = static_cast<uint32_t>(parse_number(code, arg, UINT32_MAX / 60)) * 60; break;
    case 'k': known_factors_file_name = arg; break;
    case 'd': dummy_opt = parse_unsigned(arg); break;
    case 'm': multisieve_opt = 1; break;
    case 'R': report_primes_opt = 1; break;
    case 'l': l1_cache_opt = parse_unsigned(arg); break;
    case 'L': l2_cache_opt = parse_unsigned(arg); break;
    case opt_novfp: code_path_opt = path_option::scalar; break;
    case opt_neon: code_path_opt = path_option::vector; break;
    case 'z': priority_opt--; break;
    case 'Z': priority_opt++; break;
    case 'A': set_affinity(static_cast<int>(strtol(arg, nullptr, 0))); break;
    case 'q': quiet_opt++; break;
    case 'v': verbose_opt++; break;
    case 'h': help_opt = 1; break;
  }
}

}  // namespace

int parse_options(int argc, char **argv) {
  set_defaults();
  return scan_options(argc, argv, short_options, long_options, handle_option);
}
