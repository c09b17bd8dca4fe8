// quorvel's command-line options: the option settings and the parser that fills them.
//
// To add an option:
//   1. Give it a setting (quorvel/options.h, defined and reset to its default here) named ..._opt.
//   2. Long and short: add its letter to quorvel_short_options (quorvel/option_table.cpp; followed by ':'
//      when it takes an argument). Long only: add an internal code to the enum in option_table.h.
//   3. Add its entry to quorvel_long_options (option_table.cpp), in the order the usage text lists it.
//   4. Handle its code in handle_option; a value that fails a check ends with bad_argument(code, arg, reason).
//   5. Add its line to print_usage (quorvel/usage.cpp) and a case to tests/e2e/options_test.cpp.
#include "quorvel/option_parser.h"

#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quorvel/option_table.h"
#include "quorvel/options.h"
#include "quorvel/sequences.h"
#include "support/option_parsing.h"
#include "support/output.h"
#include "support/settings.h"

const char *input_file_name;
int sierpinski_opt, riesel_opt;
int factors_opt;
const char *uid_opt;
int cache_opt;
int cache_file_opt;
const char *cache_file_name = "qv5cache.bin";
path_option neon_opt;
int num_children;
const char *baby_method_opt, *giant_method_opt, *ladder_method_opt;
uint32_t hashtable_size;
uint32_t subseq_Q;
double scale_giant_opt = 1.1;
uint32_t min_giant_opt = 1;
const char *duplicates_file_name;
int log_factors_opt;
int priority_opt;
int affinity_opt;
int child_affinity[8];
int sobistrator_opt;
int skip_cubic_opt;
int no_lookup_opt;
int help_opt;
uint64_t l1_cache_opt, l2_cache_opt;

namespace {


// A signed value, base 0; kept 64 bits wide so that a range check sees it unwrapped.
long long parse_signed(const char *arg) { return strtoll(arg, nullptr, 0); }

// -H SIZE Kb: the smallest power of two of bytes not below SIZE*1024, at least 1024. Beyond 2^31 bytes the
// value saturates at 2^31, far above what the sieve accepts, so its size check still refuses it.
uint32_t hashtable_bytes(uint64_t kb) {
  constexpr uint64_t limit = uint64_t{1} << 31;
  if (kb >= limit / 1024) return static_cast<uint32_t>(limit);
  uint64_t wanted = kb * 1024, bytes = 1024;
  while (bytes < wanted) bytes <<= 1;
  return static_cast<uint32_t>(bytes);
}

void set_defaults() {
  p_min = p_max = 0;
  input_file_name = nullptr;
  sierpinski_opt = riesel_opt = 0;
  dual_opt = 0;
  factors_file_name = nullptr;
  factors_opt = 0;
  uid_opt = nullptr;
  cache_opt = cache_file_opt = 0;
  cache_file_name = "qv5cache.bin";
  neon_opt = path_option::automatic;
  num_children = 0;
  l1_cache_opt = l2_cache_opt = 0;
  baby_method_opt = giant_method_opt = ladder_method_opt = nullptr;
  hashtable_size = 0;
  subseq_Q = 0;
  scale_giant_opt = 1.1;
  min_giant_opt = 1;
  duplicates_file_name = nullptr;
  log_factors_opt = 0;
  save_period = 300;
  priority_opt = 0;
  affinity_opt = 0;
  for (int &cpu : child_affinity) cpu = 0;
  sobistrator_opt = skip_cubic_opt = no_lookup_opt = 0;
  quiet_opt = verbose_opt = 0;
  help_opt = 0;
}

void handle_option(int code, const char *arg) {
  switch (code) {
    case 's': sierpinski_opt = 1; break;
    case 'r': riesel_opt = 1; break;
    case 'i': input_file_name = arg; break;
    case 'p': p_min = parse_number(code, arg, UINT64_MAX); break;
    case 'P': p_max = parse_number(code, arg, UINT64_MAX); break;
    case 'f':
      factors_file_name = arg;
      factors_opt = 1;
      break;
    case 'u': uid_opt = arg; break;
    case 'c': cache_opt = 1; break;
    case 'C':
      cache_file_opt = 1;
      cache_file_name = arg;
      break;
    case opt_no_neon: neon_opt = path_option::scalar; break;
    case opt_neon: neon_opt = path_option::vector; break;
    case 't': {
      long long n = parse_signed(arg);
      if (n < 0 || n > 8) bad_argument(code, arg, "is out of range");
      num_children = static_cast<int>(n);
      break;
    }
    case 'l': l1_cache_opt = strtoull(arg, nullptr, 0); break;
    case 'L': l2_cache_opt = strtoull(arg, nullptr, 0); break;
    case 'B': baby_method_opt = arg; break;
    case 'G': giant_method_opt = arg; break;
    case opt_ladder: ladder_method_opt = arg; break;
    case 'H': hashtable_size = hashtable_bytes(strtoull(arg, nullptr, 0)); break;
    case 'Q': subseq_Q = parse_unsigned(arg); break;
    case opt_scale_giant: {
      double x = strtod(arg, nullptr);
      if (std::isnan(x)) bad_argument(code, arg, "is malformed");  // no clamp can place it
      scale_giant_opt = x < 0.1 ? 0.1 : x > 10.0 ? 10.0 : x;
      break;
    }
    case opt_min_giant: {
      uint32_t n = parse_unsigned(arg);
      min_giant_opt = n == 0 ? 1 : n;
      break;
    }
    case 'D': duplicates_file_name = arg; break;
    case opt_log_factors: log_factors_opt = 1; break;
    case 'S': save_period = static_cast<uint32_t>(parse_number(code, arg, UINT32_MAX)); break;
    case 'z': priority_opt--; break;
    case 'Z': priority_opt++; break;
    case 'A':
      if (affinity_opt < 8) {
        long long cpu = parse_signed(arg);
        child_affinity[affinity_opt++] = cpu < INT32_MIN ? INT32_MIN : cpu > INT32_MAX ? INT32_MAX : static_cast<int>(cpu);
      }
      break;
    case 'j': sobistrator_opt = 1; break;
    case 'X': skip_cubic_opt = 1; break;
    case 'x': no_lookup_opt = 1; break;
    case 'd': dual_opt = 1; break;
    case 'q': quiet_opt++; break;
    case 'v': verbose_opt++; break;
    case 'h': help_opt = 1; break;
  }
}

}  // namespace

int parse_options(int argc, char **argv) {
  set_defaults();
  return scan_options(argc, argv, quorvel_short_options, quorvel_long_options, handle_option);
}
