// The usage text: the commands, then the options of each (the manual page has an entry for every option
// line, tests/e2e/man_page_test.cpp holds the two together).
#include "tool/usage.h"

#include <cstdio>

// Prints the tool's banner and then its whole help text to standard output, in two printf calls
// that must stay in this order. It takes no input, keeps no state and returns nothing, so ending
// the program and choosing its exit status stay with the caller. The text is fixed: a change to a
// command's options or exit codes does not reach it until the strings here are edited too.
void print_tool_usage() {
  // The version fills a %s, so QV_TOOL_VERSION must be a C string; a bare number there would be
  // undefined behaviour.
  printf("quorvel-tool %s -- Between sieves: check, compare, reduce, start and split.\n", QV_TOOL_VERSION);
  // The adjacent literals join into one format string with no arguments, so a percent sign in the
  // help must be written twice. Option letters belong to their command: -n is the lowest exponent
  // for new but the number of workunits for split, and -o names a file for reduce and new but a
  // directory for split. An option line without a description, such as -n --nmin, shares the one
  // below it, so keep such pairs together. For verify, 1 outranks 3: one bad file and one
  // unreadable file give 1.
  printf(
      "Usage: quorvel-tool COMMAND [OPTION ...] [FILE ...]\n"
      "Commands:\n"
      "  verify FILE ...       Check every line of factors or result FILEs: exit 0 when each\n"
      "                        holds, 1 when one does not, 3 when a FILE cannot be read.\n"
      "  compare FILE1 FILE2   Exit 0 when two results hold the same factors, 1 when they\n"
      "                        differ (printing the lines that do), 3 when one cannot be read.\n"
      "  reduce -i TERMS -o OUT [--sieved-to P] [-s|-r] FACTORS ...\n"
      "                        Write TERMS without the terms that FACTORS name.\n"
      "  new [--app APP] -o OUT [-k LIST] [-b B] -n N0 -N N1 [-s] [-r] [-d] [-C] [-W]\n"
      "                        Make the term file of a new search, sieved to the first p\n"
      "                        the sieve accepts.\n"
      "  split -i TERMS -p P0 -P P1 -n COUNT -o DIR [--app APP] [--name NAME]\n"
      "        [-- SIEVE OPTION ...]\n"
      "                        Cut P0 <= p <= P1 into COUNT workunits of a BOINC project.\n"
      "Options of reduce:\n"
      " -i --input TERMS      Term file: ABCD or dat (quorvel), ABC (merrowin).\n"
      " -o --output OUT       Write the remaining terms to OUT (which may be TERMS).\n"
      "    --sieved-to P      Set the depth (\"Sieved to\") of OUT to P.\n"
      " -s --sierpinski       TERMS is a dat file of terms k*2^n+1.\n"
      " -r --riesel           TERMS is a dat file of terms k*2^n-1.\n"
      "Options of new:\n"
      "    --app APP          quorvel (an ABCD file) or merrowin (an ABC file) (default `quorvel').\n"
      " -o --output OUT       Write the term file to OUT.\n"
      " -k --k LIST           quorvel: the k of the sequences, values and ranges: 3,5,11-99.\n"
      " -b --base B           The base b (default 2).\n"
      " -n --nmin N0\n"
      " -N --nmax N1          The exponents N0 <= n <= N1.\n"
      " -s --sierpinski       quorvel: the terms k*b^n+1 (with -d: b^n+k).\n"
      " -r --riesel           quorvel: the terms k*b^n-1 (with -d: b^n-k). Neither: both.\n"
      " -d --dual             quorvel: the dual form b^n+/-k.\n"
      " -C --cullen           merrowin: the Cullen terms n*b^n+1.\n"
      " -W --woodall          merrowin: the Woodall terms n*b^n-1. Neither: both.\n"
      "Options of split:\n"
      " -i --input TERMS      Term file: ABCD or dat (quorvel), ABC (merrowin).\n"
      " -p --pmin P0\n"
      " -P --pmax P1          The range P0 <= p <= P1 to cut.\n"
      " -n --count COUNT      The number of workunits.\n"
      " -o --output DIR       A new directory for the workunits, templates and create_work.sh.\n"
      "    --app APP          quorvel (through quorvel-wrapper) or merrowin (default: from TERMS).\n"
      "    --name NAME        Workunits NAME_P0_P1 (default: TERMS without its extension).\n"
      " -h --help             Print this help.\n"
      "\n");
}
