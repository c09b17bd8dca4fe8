// The command-line options of quorvel and merrowin as a workunit's command line may hold them: which take an
// argument (to walk a command line as their option parsers do), and which a workunit must not have.
#pragma once
#include <string>
#include <vector>

enum class sieve_program { quorvel, merrowin };

// Walks args as the program's getopt_long would (option clusters, attached and separate arguments, long
// names and their unique prefixes). Returns "" when a workunit may have them, else what is wrong: an option
// the program does not know, one that takes the place of what split writes itself (the input file, the
// range), or one that would move its checkpoint or factors file away from the names the wrapper or the BOINC
// client collect (-u, -f, quorvel's -j and -t NUM > 0, merrowin's -c, -w and -k). dat_input: the term file
// is a dat file, so quorvel needs -s or -r (and one of them only); for an ABCD file neither.
std::string workunit_option_problem(sieve_program program, const std::vector<std::string> &args, bool dat_input);

// One option of a program: the short letter (0 for a long-only one), the long name, whether it takes an
// argument. For the test that holds these tables against the programs' usage texts.
struct sieve_option {
  char letter;
  const char *name;
  bool argument;
};
const std::vector<sieve_option> &sieve_options(sieve_program program);
