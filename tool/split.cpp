// Workunits for a BOINC project. DIR/NAME/ holds the files of workunit NAME under their logical names (for
// the wrapper "in", the term file, and "cmd", quorvel's command line; for merrowin "sieve.txt" and
// "merrowin-command-line.txt"); the term file is one file hard-linked into every directory. DIR/templates/
// holds the input and the result template for create_work, and DIR/create_work.sh, run in the project's
// directory, copies each file into the download hierarchy under a physical name of its own (the term file
// under one named after its contents, so that a reduced file never takes the name of an older one) and
// makes each workunit with one create_work line.
#include "tool/split.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/mod64.h"
#include "support/option_parsing.h"
#include "support/output.h"
#include "tool/sieve_options.h"
#include "tool/term_file.h"

namespace {

using ull = unsigned long long;

enum { opt_app = 256, opt_name };
const char short_options[] = "i:p:P:n:o:h";
const struct option long_options[] = {
    {"input", required_argument, nullptr, 'i'},  {"pmin", required_argument, nullptr, 'p'},
    {"pmax", required_argument, nullptr, 'P'},   {"count", required_argument, nullptr, 'n'},
    {"output", required_argument, nullptr, 'o'}, {"app", required_argument, nullptr, opt_app},
    {"name", required_argument, nullptr, opt_name}, {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

constexpr uint64_t max_workunits = 1000000;

struct split_options {
  const char *input = nullptr, *output = nullptr, *app = nullptr, *name = nullptr;
  uint64_t p0 = 0, p1 = 0, count = 0;
};
split_options opts;

void handle_option(int code, const char *arg) {
  switch (code) {
    case 'i': opts.input = arg; break;
    case 'o': opts.output = arg; break;
    case 'p': opts.p0 = parse_number(code, arg, UINT64_MAX); break;
    case 'P': opts.p1 = parse_number(code, arg, UINT64_MAX); break;
    case 'n': opts.count = parse_number(code, arg, max_workunits); break;
    case opt_app:
      if (strcmp(arg, "quorvel") != 0 && strcmp(arg, "merrowin") != 0)
        bad_argument(code, arg, "is neither quorvel nor merrowin");
      opts.app = arg;
      break;
    case opt_name: opts.name = arg; break;
  }
}

// What each application's workunit is made of.
struct app_files {
  const char *program;       // the first word of the command line
  const char *terms_name;    // logical name of the term file
  const char *command_name;  // logical name of the command-line file
  const char *input_option;  // the term file as the program opens it in the slot
  const char *result_name;   // logical name of the result file
};
const app_files quorvel_app = {"quorvel", "in", "cmd", "input.txt", "zth_quorvel.out"};
const app_files merrowin_app = {"merrowin", "sieve.txt", "merrowin-command-line.txt", "sieve.txt", "factors.txt"};

// A name BOINC takes for workunits and files: letters, digits, '.', '_' and '-'.
std::string safe_name(std::string name) {
  for (char &ch : name)
    if (!isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '_' && ch != '-') ch = '_';
  return name;
}

// TERMS without its directory and its extension.
std::string default_prefix(const char *path) {
  std::string base = path;
  size_t slash = base.rfind('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
  return base;
}

void write_whole(const std::string &path, const std::string &text, mode_t mode = 0644) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) error("Failed to open output file `%s'.", path.c_str());
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = fclose(f) == 0 && ok;
  if (!ok || chmod(path.c_str(), mode) != 0) error("Writing to file `%s' failed.", path.c_str());
}

void make_directory(const std::string &path) {
  if (mkdir(path.c_str(), 0755) != 0) error("Could not make the directory `%s': %s.", path.c_str(), strerror(errno));
}

// Copies the file; returns its FNV-1a hash (64 bits, in hexadecimal), so that the term file's physical name
// changes with its contents.
std::string copy_with_hash(const char *from, const std::string &to) {
  FILE *in = fopen(from, "rb");
  if (in == nullptr) error("Failed to open input file `%s'.", from);
  FILE *out = fopen(to.c_str(), "wb");
  if (out == nullptr) error("Failed to open output file `%s'.", to.c_str());
  uint64_t h = 14695981039346656037ULL;
  char buffer[65536];
  size_t got;
  bool ok = true;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) {
    for (size_t i = 0; i < got; i++) h = (h ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ULL;
    ok = fwrite(buffer, 1, got, out) == got && ok;
  }
  if (ferror(in)) error("Failed to read `%s'.", from);
  fclose(in);
  if (fclose(out) != 0 || !ok) error("Writing to file `%s' failed.", to.c_str());
  char hex[17];
  snprintf(hex, sizeof hex, "%016llx", static_cast<ull>(h));
  return hex;
}

void copy_file(const std::string &from, const std::string &to) { copy_with_hash(from.c_str(), to); }

std::string input_template(const app_files &app) {
  return std::string("<input_template>\n") +
         "<file_info>\n  <number>0</number>\n</file_info>\n"
         "<file_info>\n  <number>1</number>\n</file_info>\n"
         "<workunit>\n"
         "  <file_ref>\n    <file_number>0</file_number>\n    <open_name>" + app.terms_name + "</open_name>\n"
         "  </file_ref>\n"
         "  <file_ref>\n    <file_number>1</file_number>\n    <open_name>" + app.command_name + "</open_name>\n"
         "  </file_ref>\n"
         "  <min_quorum>2</min_quorum>\n  <target_nresults>2</target_nresults>\n"
         "</workunit>\n</input_template>\n";
}

std::string result_template(const app_files &app) {
  return std::string("<output_template>\n") +
         "<file_info>\n  <name><OUTFILE_0/></name>\n  <generated_locally/>\n  <upload_when_present/>\n"
         "  <max_nbytes>100000000</max_nbytes>\n  <url><UPLOAD_URL/></url>\n</file_info>\n"
         "<result>\n  <file_ref>\n    <file_name><OUTFILE_0/></file_name>\n    <open_name>" + app.result_name +
         "</open_name>\n  </file_ref>\n</result>\n</output_template>\n";
}

// The single quotes of a shell word.
std::string quoted(const std::string &word) {
  std::string out = "'";
  for (char ch : word) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

std::string script_head(const std::string &app, const std::string &prefix, uint64_t count) {
  std::string in = app + "_in", out = app + "_out";
  return "#!/bin/sh\n"
         "# The " + std::to_string(count) + " workunits " + prefix + "_* of quorvel-tool split, for the BOINC app " +
         app + ".\n# Run it in the project's directory (the one with config.xml), or give that directory:\n"
         "#   sh create_work.sh [PROJECT_DIR]\n"
         "set -e\n"
         "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
         "cd \"${1:-.}\"\n"
         "for t in " + in + " " + out + "; do\n"
         "  if [ ! -e \"templates/$t\" ]; then\n"
         "    cp \"$here/templates/$t\" templates/\n"
         "  elif ! cmp -s \"$here/templates/$t\" \"templates/$t\"; then\n"
         "    echo \"templates/$t differs from $here/templates/$t: compare them first\" >&2\n"
         "    exit 1\n"
         "  fi\n"
         "done\n"
         "stage() { cp \"$here/$1\" \"$(bin/dir_hier_path \"$2\")\"; }\n";
}

}  // namespace

std::vector<value_range> split_range(uint64_t p0, uint64_t p1, uint64_t count) {
  std::vector<value_range> pieces;
  if (count == 0 || p1 < p0 || (p1 - p0) / count < 2) return pieces;
  const uint64_t span = p1 - p0, q = span / count, r = span % count;
  auto start = [&](uint64_t i) { return p0 + q * i + r * i / count; };  // r * i < count^2 <= 10^12
  for (uint64_t i = 0; i < count; i++) pieces.push_back({start(i), i + 1 < count ? start(i + 1) - 1 : p1});
  return pieces;
}

int split_main(int argc, char **argv) {
  opts = split_options();
  int rest = scan_options(argc, argv, short_options, long_options, handle_option);
  if (rest < 0) return 1;
  if (opts.input == nullptr || opts.output == nullptr || opts.count == 0 || opts.p1 == 0)
    error("split needs -i TERMS, -p P0, -P P1, -n COUNT and -o DIR.");
  // getopt_long stops at "--": what follows is the sieve's own command line.
  if (rest < argc && strcmp(argv[rest - 1], "--") != 0) error("Unhandled argument %s.", argv[rest]);
  std::vector<std::string> sieve_args(argv + rest, argv + argc);

  term_format format = detect_term_format(opts.input);
  term_file f = read_term_file(opts.input, +1);  // a dat file's sign comes with the sieve's -s or -r
  bool merrowin = format == term_format::abc;
  if (opts.app != nullptr && (strcmp(opts.app, "merrowin") == 0) != merrowin)
    error("`%s' is %s file, which %s does not read.", opts.input, merrowin ? "an ABC" : "a quorvel term",
          opts.app);
  const app_files &app = merrowin ? merrowin_app : quorvel_app;

  std::string problem = workunit_option_problem(merrowin ? sieve_program::merrowin : sieve_program::quorvel,
                                                sieve_args, format == term_format::dat);
  if (!problem.empty()) error("Sieve options after --: %s.", problem.c_str());
  std::string sieve_line = app.program;
  for (const std::string &a : sieve_args) {
    if (a.find_first_of(" \t\r\n") != std::string::npos)
      error("Sieve option `%s': a command-line file cannot hold blanks within an argument.", a.c_str());
    sieve_line += " " + a;
  }

  const uint64_t floor = f.sieve_floor();
  if (!(floor < opts.p0 && opts.p0 < opts.p1 && opts.p1 < mod64_p_limit))
    error("-p --pmin P0 and -P --pmax P1 must satisfy %llu < P0 < P1 < 2^56 for %s on `%s'.",
          static_cast<ull>(floor), app.program, opts.input);
  std::vector<value_range> pieces = split_range(opts.p0, opts.p1, opts.count);
  if (pieces.empty())
    error("%llu <= p <= %llu cannot be cut into %llu workunits of at least two numbers each.",
          static_cast<ull>(opts.p0), static_cast<ull>(opts.p1), static_cast<ull>(opts.count));
  // "Sieved to D": every p <= D is done, so a range may start at D + 1 (or at D, as the sieves do).
  if (f.sieved_to != 0 && opts.p0 > f.sieved_to + 1)
    warning("`%s' is sieved to %llu: these workunits leave %llu < p < %llu unsieved.", opts.input,
            static_cast<ull>(f.sieved_to), static_cast<ull>(f.sieved_to), static_cast<ull>(opts.p0));

  std::string dir = opts.output;
  if (mkdir(dir.c_str(), 0755) != 0 && (errno != EEXIST || rmdir(dir.c_str()) != 0 || mkdir(dir.c_str(), 0755) != 0))
    error("`%s' exists and is not empty (or cannot be made): split writes a directory of its own.", dir.c_str());
  make_directory(dir + "/templates");
  write_whole(dir + "/templates/" + app.program + "_in", input_template(app));
  write_whole(dir + "/templates/" + app.program + "_out", result_template(app));

  const std::string prefix = safe_name(opts.name != nullptr ? opts.name : default_prefix(opts.input));
  std::string script = script_head(app.program, prefix, pieces.size());
  std::string first_terms, terms_physical;
  for (const value_range &piece : pieces) {
    std::string name = prefix + "_" + std::to_string(piece.first) + "_" + std::to_string(piece.last);
    std::string wu = dir + "/" + name;
    make_directory(wu);
    std::string terms_path = wu + "/" + app.terms_name;
    if (first_terms.empty()) {
      terms_physical = prefix + "_" + copy_with_hash(opts.input, terms_path) + "_terms";
      first_terms = terms_path;
      script += "stage " + quoted(name + "/" + app.terms_name) + " " + quoted(terms_physical) + "\n";
    } else if (link(first_terms.c_str(), terms_path.c_str()) != 0) {
      copy_file(first_terms, terms_path);  // a file system without hard links gets copies
    }
    std::string command = sieve_line + " -i " + app.input_option + " -p " + std::to_string(piece.first) + " -P " +
                          std::to_string(piece.last) + "\n";
    // Both programs read the first 1023 characters of the command-line file's first line.
    if (command.size() > 1000) error("The command line of `%s' is too long for a command-line file.", name.c_str());
    write_whole(wu + "/" + app.command_name, command);
    std::string command_physical = name + "_cmd";
    script += "stage " + quoted(name + "/" + app.command_name) + " " + quoted(command_physical) + "\n";
    script += "bin/create_work --appname " + std::string(app.program) + " --wu_name " + quoted(name) +
              " --wu_template templates/" + app.program + "_in --result_template templates/" + app.program +
              "_out " + quoted(terms_physical) + " " + quoted(command_physical) + "\n";
  }
  write_whole(dir + "/create_work.sh", script, 0755);
  report(1, "Wrote %zu workunit%s %s_* of %llu <= p <= %llu for %s to `%s'; run %s/create_work.sh in the "
            "project's directory.",
         pieces.size(), pieces.size() == 1 ? "" : "s", prefix.c_str(), static_cast<ull>(opts.p0),
         static_cast<ull>(opts.p1), app.program, dir.c_str(), dir.c_str());
  return 0;
}
