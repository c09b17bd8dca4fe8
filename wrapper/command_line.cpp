// quorvel's command line judged before it runs (see command_line.h). The file is split and scanned with the
// same calls and tables that quorvel uses, so that long forms, abbreviations, attached values, clusters of
// short options and permuted arguments mean here exactly what they mean to quorvel; the test of these tables
// compares them with the options quorvel's usage text lists.
#include "wrapper/command_line.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "support/number_syntax.h"

const char quorvel_short_options[] = "srcC:t:H:Q:jXxdi:p:P:f:u:l:L:B:G:D:S:zZA:qvh";

namespace {

enum { opt_no_neon = 256, opt_neon, opt_ladder, opt_scale_giant, opt_min_giant, opt_log_factors };

}  // namespace

const struct option quorvel_long_options[] = {
    {"sierpinski", no_argument, nullptr, 's'},
    {"riesel", no_argument, nullptr, 'r'},
    {"input", required_argument, nullptr, 'i'},
    {"pmin", required_argument, nullptr, 'p'},
    {"pmax", required_argument, nullptr, 'P'},
    {"factors", required_argument, nullptr, 'f'},
    {"uid", required_argument, nullptr, 'u'},
    {"cache", no_argument, nullptr, 'c'},
    {"cache-file", required_argument, nullptr, 'C'},
    {"no-neon", no_argument, nullptr, opt_no_neon},
    {"neon", no_argument, nullptr, opt_neon},
    {"threads", required_argument, nullptr, 't'},
    {"L1-cache", required_argument, nullptr, 'l'},
    {"L2-cache", required_argument, nullptr, 'L'},
    {"baby", required_argument, nullptr, 'B'},
    {"giant", required_argument, nullptr, 'G'},
    {"ladder", required_argument, nullptr, opt_ladder},
    {"hashtable", required_argument, nullptr, 'H'},
    {"subseq", required_argument, nullptr, 'Q'},
    {"scale-giant", required_argument, nullptr, opt_scale_giant},
    {"min-giant", required_argument, nullptr, opt_min_giant},
    {"duplicates", required_argument, nullptr, 'D'},
    {"log-factors", no_argument, nullptr, opt_log_factors},
    {"save", required_argument, nullptr, 'S'},
    {"lower-priority", no_argument, nullptr, 'z'},
    {"raise-priority", no_argument, nullptr, 'Z'},
    {"affinity", required_argument, nullptr, 'A'},
    {"sobistrator", no_argument, nullptr, 'j'},
    {"skip-cubic", no_argument, nullptr, 'X'},
    {"no-lookup", no_argument, nullptr, 'x'},
    {"dual", no_argument, nullptr, 'd'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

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
