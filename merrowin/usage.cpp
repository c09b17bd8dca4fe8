// merrowin's banner, the build line of -v and the usage text of -h.
#include "merrowin/usage.h"

#include <cstdio>

#ifndef QV_BUILD_DATE
#define QV_BUILD_DATE "unknown date"
#endif

void print_banner() {
  // The version is joined to the neighbouring literals at compile time, so QV_PROGRAM_VERSION has
  // to be a string literal. It also becomes part of the format, where a percent sign would start a
  // conversion.
  printf("merrowin " QV_PROGRAM_VERSION " -- A sieve for Generalised Cullen/Woodall numbers n*b^n+/-1.\n");
}

// Both strings are passed as arguments, so a percent sign in either is printed unchanged.
void print_build_line() { printf("Built on %s with GCC %s.\n", QV_BUILD_DATE, __VERSION__); }

// The -s line shows 0 although the period is 5 seconds when -s is not given: the text users know.
void print_usage() {
  // The nine arguments after the format are matched to its conversions by position: program name,
  // input file, three pairs of base name and extension, then the save period. The pair "work" and
  // "txt", for instance, prints as work.txt on the -w line. An option line that gains a conversion
  // needs its argument at the same place in the sequence, or every later default moves to the
  // wrong line. The defaults are literals here, not read from the option variables, so changing
  // one of those leaves this text as it was.
  printf(
      "Usage: %s [OPTION ...]\n"
      " -p --pmin P0\n"
      " -P --pmax P1          Sieve for factors p in the range P0 <= p <= P1\n"
      " -i --input FILE       Read sieve from ABC format FILE (default `%s').\n"
      " -o --output FILE      Write sieve to ABC format FILE.\n"
      " -n --nmin N0\n"
      " -N --nmax N1          Restrict sieve to terms n*b^n+/-1 where N0 <= n <= N1.\n"
      " -b --base B           Restrict sieve to base B terms.\n"
      " -C --cullen           Restrict sieve to Cullen terms n*b^n+1.\n"
      " -W --woodall          Restrict sieve to Woodall terms n*b^n-1.\n"
      " -f --factors FILE     Append new factors to FILE (default `%s.%s').\n"
      " -w --work FILE        Read sieve ranges from FILE (default `%s.%s').\n"
      " -c --checkpoint FILE  Write checkpoints to FILE (default `%s.%s').\n"
      " -u --uid STR          Append -STR to base of default per-process file names.\n"
      " -s --save TIME        Save output/checkpoint every TIME minutes (default %u).\n"
      " -k --known FILE       Remove known factors in FILE before starting sieve.\n"
      " -d --dummy X          Add dummy terms to fill gaps > X between exponents.\n"
      " -m --multisieve       Write factors and ABC files in MultiSieve format.\n"
      " -R --report-primes    Report primes/sec instead of p/sec.\n"
      " -l --L1-cache SIZE    Assume L1 data cache is SIZE Kb.\n"
      " -L --L2-cache SIZE    Assume L2 cache is SIZE Kb.\n"
      " -z --lower-priority   Run at low priority. (-zz lower).\n"
      " -Z --raise-priority   Run at high priority. (-ZZ higher).\n"
      " -A --affinity N       Set affinity to CPU number N.\n"
      " -q --quiet            Don't print found factors.\n"
      " -v --verbose          Print some extra messages. -vv prints more.\n"
      " -h --help             Print this help.\n"
      "\n",
      "merrowin", "sieve.txt", "factors", "txt", "work", "txt", "checkpoint", "txt", 0u);
}
