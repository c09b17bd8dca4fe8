// The sieves' option tables as their usage texts and manual pages give them (tests/tool/split_test.cpp holds
// them against the programs' -h output), and the walk of a workunit's command line through them.
#include "tool/sieve_options.h"

#include <cstring>

namespace {

// Letter 0 marks an option with a long name only. walk stores pointers into these tables, so they
// must stay unchanged and alive while its results are in use.
const std::vector<sieve_option> quorvel_options = {
    {'s', "sierpinski", false}, {'r', "riesel", false},        {'i', "input", true},
    {'p', "pmin", true},        {'P', "pmax", true},           {'f', "factors", true},
    {'u', "uid", true},         {'c', "cache", false},         {'C', "cache-file", true},
    {0, "neon", false},         {0, "no-neon", false},         {'t', "threads", true},
    {'l', "L1-cache", true},    {'L', "L2-cache", true},       {'B', "baby", true},
    {'G', "giant", true},       {0, "ladder", true},           {'H', "hashtable", true},
    {'Q', "subseq", true},      {0, "scale-giant", true},      {0, "min-giant", true},
    {'D', "duplicates", true},  {0, "log-factors", false},     {'S', "save", true},
    {'z', "lower-priority", false}, {'Z', "raise-priority", false}, {'A', "affinity", true},
    {'j', "sobistrator", false}, {'X', "skip-cubic", false},   {'x', "no-lookup", false},
    {'d', "dual", false},       {'q', "quiet", false},         {'v', "verbose", false},
    {'h', "help", false},
};

// The same letter can differ between the programs: -s is a plain flag in quorvel but takes an
// argument here, and so does -c. A command line must therefore be walked with its own program's
// table.
const std::vector<sieve_option> merrowin_options = {
    {'p', "pmin", true},        {'P', "pmax", true},           {'i', "input", true},
    {'o', "output", true},      {'n', "nmin", true},           {'N', "nmax", true},
    {'b', "base", true},        {'C', "cullen", false},        {'W', "woodall", false},
    {'f', "factors", true},     {'w', "work", true},           {'c', "checkpoint", true},
    {'u', "uid", true},         {'s', "save", true},           {'k', "known", true},
    {'d', "dummy", true},       {'m', "multisieve", false},    {'R', "report-primes", false},
    {'l', "L1-cache", true},    {'L', "L2-cache", true},       {0, "novfp", false},
    {0, "neon", false},         {'z', "lower-priority", false}, {'Z', "raise-priority", false},
    {'A', "affinity", true},    {'q', "quiet", false},         {'v', "verbose", false},
    {'h', "help", false},
};

// What split writes itself, and what would send the results elsewhere.
const char *const quorvel_refused[] = {"input", "pmin", "pmax", "factors", "uid", "sobistrator", "help"};
// Entries are full long names spelled as in the option table. Each needs a short letter there too,
// since the refusal message prints it.
const char *const merrowin_refused[] = {"input",      "pmin", "pmax", "factors", "uid",
                                        "checkpoint", "work", "known", "help"};

// option points into the table given to walk. argument is "" for a flag, but also for an empty
// attached value such as --threads=.
struct use {
  const sieve_option *option;
  std::string argument;
};

// Callers pass the name from the table entry, not the text typed, so -i, --input and --inp are all
// refused alike.
bool refused(sieve_program program, const char *name) {
  if (program == sieve_program::quorvel) {
    for (const char *r : quorvel_refused)
      if (strcmp(r, name) == 0) return true;
  } else {
    for (const char *r : merrowin_refused)
      if (strcmp(r, name) == 0) return true;
  }
  return false;
}

// The options of args in order; "" or what getopt_long would reject.
std::string walk(const std::vector<sieve_option> &table, const std::vector<std::string> &args, std::vector<use> &uses) {
  // The body also advances i when an option takes the next word as its argument. That word is then
  // not examined as an option: in "-t -s", "-s" is the argument of -t.
  for (size_t i = 0; i < args.size(); i++) {
    const std::string &a = args[i];
    if (a.size() < 2 || a[0] != '-') return "`" + a + "' is no option";
    if (a[1] == '-') {
      // The position of '=' counts from the start of the word, hence the 2 taken off for the
      // dashes: in --threads=4 it is 9, which leaves the 7 letters of "threads".
      std::string name = a.substr(2, a.find('=') == std::string::npos ? std::string::npos : a.find('=') - 2);
      const sieve_option *found = nullptr;
      int matches = 0;
      for (const sieve_option &o : table) {
        // An exact name wins over longer names that begin with it. Without this, --cache would
        // count as ambiguous in quorvel's table because of --cache-file, as --cach does.
        if (name == o.name) {
          found = &o;
          matches = 1;
          break;
        }
        // An empty name would be a prefix of every option, so a bare "--" or "--=x" matches
        // nothing and is rejected below.
        if (!name.empty() && std::string(o.name).rfind(name, 0) == 0) found = &o, matches++;
      }
      // Past this check found is not null and stands for a single option.
      if (matches != 1) return "unknown or ambiguous option `" + a + "'";
      std::string argument;
      bool attached = a.find('=') != std::string::npos;
      if (attached && !found->argument) return "`--" + std::string(found->name) + "' takes no argument";
      if (found->argument) {
        if (attached)
          argument = a.substr(a.find('=') + 1);
        else if (++i < args.size())
          argument = args[i];
        else
          return "`" + a + "' needs an argument";
      }
      uses.push_back({found, argument});
      continue;
    }
    // Letters are read as flags until one takes an argument: "-dt0" gives quorvel's -d and then -t
    // with "0", while "-t0d" gives -t with "0d".
    for (size_t j = 1; j < a.size(); j++) {
      const sieve_option *found = nullptr;
      for (const sieve_option &o : table)
        if (o.letter == a[j]) found = &o;
      if (found == nullptr) return "unknown option `-" + std::string(1, a[j]) + "'";
      if (!found->argument) {
        uses.push_back({found, ""});
        continue;
      }
      // Whatever follows the letter belongs to its argument, even '='; only when nothing follows
      // is the next word taken.
      if (j + 1 < a.size())
        uses.push_back({found, a.substr(j + 1)});
      else if (++i < args.size())
        uses.push_back({found, args[i]});
      else
        return "`-" + std::string(1, a[j]) + "' needs an argument";
      // The argument used up the rest of this word or the next one, so no letters are left to read
      // here.
      break;
    }
  }
  // Every failure above returns a non-empty text, so "" can stand for success.
  return "";
}

}  // namespace

const std::vector<sieve_option> &sieve_options(sieve_program program) {
  return program == sieve_program::quorvel ? quorvel_options : merrowin_options;
}

std::string workunit_option_problem(sieve_program program, const std::vector<std::string> &args, bool dat_input) {
  std::vector<use> uses;
  // The whole line is parsed before any rule is applied, so a syntax error anywhere is reported
  // ahead of a refused option.
  std::string problem = walk(sieve_options(program), args, uses);
  if (!problem.empty()) return problem;
  bool plus = false, minus = false;  // quorvel's -s and -r
  for (const use &u : uses) {
    std::string name = u.option->name;
    if (refused(program, u.option->name)) return "a workunit cannot have --" + name + " (-" + u.option->letter + ")";
    // The argument is compared as text: "0" passes, while "00" and an empty value are refused.
    if (program == sieve_program::quorvel && name == "threads" && u.argument != "0")
      return "a workunit runs quorvel as one process: --threads (-t) must be 0";
    // Only whether each flag occurs matters, so repeats and order make no difference, and the
    // checks on the pair wait until all options are seen.
    plus = plus || name == "sierpinski";
    minus = minus || name == "riesel";
  }
  if (program == sieve_program::quorvel && plus && minus)
    return "-s and -r together make quorvel read SoB.dat and riesel.dat, not the workunit's term file";
  // With both signs excluded above, a dat file passes from here on with exactly one of them and an
  // ABCD file with none.
  if (program == sieve_program::quorvel && dat_input && !plus && !minus)
    return "the term file is a dat file: give -s (k*2^n+1) or -r (k*2^n-1), as quorvel needs one";
  if (program == sieve_program::quorvel && !dat_input && (plus || minus))
    return "-s and -r make quorvel read a dat file, and the term file is an ABCD file";
  return "";
}
