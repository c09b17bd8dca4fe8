// The banner, the build line of -v and the usage text of -h.
#include "quorvel/usage.h"

#include <cstdio>

#ifndef QV_BUILD_DATE
// Fallback for a build that passes no QV_BUILD_DATE. A definition given on the compiler's command
// line must carry its own quotes, because print_build_line hands the value to a %s.
#define QV_BUILD_DATE "unknown date"
#endif

// The version macro has to be a string literal: it is joined to its neighbours at compile time and
// becomes part of the format itself, so a percent sign in it would be read as a conversion with no
// argument behind it.
void print_banner() { printf("quorvel " QV_PROGRAM_VERSION " -- A sieve for multiple sequences k*b^n+/-1 or b^n+/-k.\n"); }

// Both values are fixed when this file is compiled; __VERSION__ is the compiler's own predefined
// string.
void print_build_line() { printf("Built on %s with GCC %s.\n", QV_BUILD_DATE, __VERSION__); }

// Only prints to standard output and returns, so ending the program after -h is left to the
// caller. The defaults shown are constants written here, not read from the option variables, so a
// default or file name changed elsewhere, such as the "qv5work" of run_work_file_mode, must be
// changed here too.
void print_usage() {
  // The 17 conversions take the 17 arguments strictly in order, so an option line that is moved,
  // added or dropped needs the same change in the list at the end. Types must match as well: 1.1
  // is a double for %.2f and prints as 1.10, 1 is an int for %d, 300u an unsigned for %u. Names
  // with an extension of their own in the list, "qv5work" and "txt", fill one %s.%s pair.
  printf(
      "Usage: %s [OPTION ...]\n"
      " -s --sierpinski       Sieve sequences k*2^n+1 in dat format file '%s'\n"
      " -r --riesel           Sieve sequences k*2^n-1 in dat format file '%s'\n"
      " -i --input FILE       Read sieve from FILE instead of `%s'.\n"
      "                         Instead of `%s',`%s' when used with -s,-r.\n"
      " -p --pmin P0          Sieve for factors p in the range P0 <= p <= P1 instead\n"
      " -P --pmax P1           of reading ranges from work file `%s.%s'.\n"
      " -f --factors FILE     Append found factors to FILE instead of %s.%s.\n"
      " -u --uid STRING       Append -STRING to base of per-process file names.\n"
      " -c --cache            Save Legendre symbol tables to `%s'.\n"
      " -C --cache-file FILE  Load (or save) Legendre symbol tables from (or to) FILE.\n"
      "    --neon             Use NEON vector optimisations. (Default if supported).\n"
      "    --no-neon          Don't use NEON vector optimisations.\n"
      " -t --threads NUM      Start NUM child threads. (Default 0).\n"
      " -l --L1-cache SIZE    Assume L1 data cache is SIZE Kb.\n"
      " -L --L2-cache SIZE    Assume L2 cache is SIZE Kb.\n"
      " -B --baby METHOD      Use METHOD for baby step mulmods.\n"
      " -G --giant METHOD     Use METHOD for giant step mulmods.\n"
      "    --ladder METHOD    Use METHOD for ladder mulmods.\n"
      " -H --hashtable SIZE   Force use of a SIZE Kb hashtable.\n"
      " -Q --subseq Q         Force sieving k*b^n+c as subsequences (k*b^d)*(b^Q)^m+c.\n"
      "    --scale-giant X    Scale the number of giant steps by X (default %.2f).\n"
      "    --min-giant NUM    Always perform at least NUM giant steps (default %d).\n"
      " -D --duplicates FILE  Append duplicate factors to FILE.\n"
      "    --log-factors      Record each new factor (with date found) in the log file.\n"
      " -S --save TIME        Write checkpoint every TIME seconds. (default %u).\n"
      " -z --lower-priority   Run at low priority. (-zz lower).\n"
      " -Z --raise-priority   Run at high priority. (-ZZ higher).\n"
      " -A --affinity N       Set affinity to CPU number N.\n"
      " -j --sobistrator      Run in Sobistrator compatibility mode.\n"
      " -X --skip-cubic       Skip cubic and higher power residue tests.\n"
      " -x --no-lookup        Don't pre-compute Legendre symbol lookup tables.\n"
      " -d --dual             Sieve b^n+/-k instead of k*b^n+/-1.\n"
      " -q --quiet            Don't print found factors.\n"
      " -v --verbose          Print some extra messages. -vv prints more.\n"
      " -h --help             Print this help.\n"
      "\n"
      "Without arguments (normal usage), read sieve from `%s', read ranges\n"
      "A,B from `%s.%s', sieve for factors p in the range A*10^9 <= p <= B*10^9.\n",
      "quorvel", "SoB.dat", "riesel.dat", "qv5data.txt", "SoB.dat", "riesel.dat", "qv5work", "txt", "factors", "txt",
      "qv5cache.bin", 1.1, 1, 300u, "qv5data.txt", "qv5work", "txt");
}
