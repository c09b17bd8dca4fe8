// quorvel's command line judged before it runs (see command_line.h). The file is split and scanned with the
// same calls and tables that quorvel uses, so that long forms, abbreviations, attached values, clusters of
// short options and permuted arguments mean here exactly what they mean to quorvel; the test of these tables
// compares them with the options quorvel's usage text lists.
#include "wrapper/command_line.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "quorvel/option_table.h"
#include "support/number_syntax.h"

namespace {

// What the options say about where quorvel sieves and writes; the last of a repeated option counts.
struct run_options {
  const char *p_min = nullptr, *p_max = nullptr;  // the texts of -p and -P
  const char *factors = nullptr;                  // -f
  const char *uid = nullptr;                      // -u
  bool sobistrator = false, help = false;
};

// Whether a -p or -P was given that quorvel does not read as 0: with neither, quorvel works through its work
// file. The text is read in quorvel's own number syntax; text that quorvel cannot read at all counts, since
// quorvel refuses it itself, as it refuses a range that lacks one of its ends.
bool gives_a_bound(const char *text) {
  if (text == nullptr) return false;
  number_reading r = read_number(text, UINT64_MAX);
  return r.error != number_error::none || *r.end != '\0' || r.value != 0;
}

// The rejected option as the user wrote it: a long one by its word, a short one by its letter.
std::string rejected_option(char **argv) {
  const char *token = optind > 0 ? argv[optind - 1] : nullptr;
  if (token != nullptr && strncmp(token, "--", 2) == 0) return token;
  if (optopt > 0 && optopt < 256) return std::string("-") + static_cast<char>(optopt);
  return token != nullptr ? token : "?";
}

// Scans the arguments into *o; "" or why quorvel would reject them.
std::string scan(int argc, char **argv, run_options *o) {
  optind = 0;  // a full restart of getopt's scan, as quorvel's parser does
  opterr = 0;
  for (;;) {
    int code = getopt_long(argc, argv, quorvel_short_options, quorvel_long_options, nullptr);
    switch (code) {
      case -1: return "";
      case '?':
      case ':': return "quorvel rejects the option `" + rejected_option(argv) + "'";
      case 'p': o->p_min = optarg; break;
      case 'P': o->p_max = optarg; break;
      case 'f': o->factors = optarg; break;
      case 'u': o->uid = optarg; break;
      case 'j': o->sobistrator = true; break;
      case 'h': o->help = true; break;
      default: break;
    }
  }
}

std::string judge(const run_options &o) {
  if (o.help) return "-h --help: quorvel would only print its usage";
  if (o.sobistrator) return "-j --sobistrator: Sobistrator mode takes its ranges and writes its factors elsewhere";
  if (o.uid != nullptr)
    return std::string("-u --uid: the checkpoint and the factors would go to checkpoint-") + o.uid +
           ".txt and factors-" + o.uid + ".txt";
  if (o.factors != nullptr && strcmp(o.factors, "factors.txt") != 0)
    return std::string("-f --factors: the factors would go to `") + o.factors + "' instead of factors.txt";
  if (!gives_a_bound(o.p_min) && !gives_a_bound(o.p_max))
    return "no explicit range: without -p and -P (or with both 0) quorvel takes its ranges from its work file";
  return "";
}

}  // namespace

std::string command_line_refusal(const std::string &path) {
  char line[1024] = "";
  if (FILE *f = fopen(path.c_str(), "r")) {
    if (fgets(line, sizeof line, f) == nullptr) line[0] = '\0';
    fclose(f);
  }
  std::vector<char *> argv;
  char *save = nullptr;
  for (char *word = strtok_r(line, " \t\r\n", &save); word != nullptr; word = strtok_r(nullptr, " \t\r\n", &save))
    argv.push_back(word);
  if (argv.empty()) return "no command line: quorvel would take its ranges from its work file";
  int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);
  run_options o;
  std::string rejected = scan(argc, argv.data(), &o);
  return rejected.empty() ? judge(o) : rejected;
}
