// The two BOINC project tools that quorvel-tool split's create_work.sh calls, built on BOINC's own server
// library (Debian's libsched, the code the project's create_work and dir_hier_path run), for a test project
// without a database: started as dir_hier_path FILE it prints FILE's path in the download hierarchy of the
// project in the working directory (making its directory); started as create_work it takes create_work's
// options (--appname, --wu_name, --wu_template, --result_template, then the input files' physical names),
// processes both templates as create_work does and writes the workunit's XML and its first result's XML to
// created/WU_NAME.wu and created/WU_NAME.result instead of the database. Any refusal of the library
// is an exit status 1 with its error code.
#include <boinc/backend_lib.h>
#include <boinc/sched_util_basic.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// In libsched, not in Debian's headers.
int process_input_template(WORKUNIT &wu, char *tmplate, std::vector<INFILE_DESC> &infiles, SCHED_CONFIG &config,
                           const char *command_line, const char *additional_xml);

namespace {

std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int dir_hier_path_main(SCHED_CONFIG &config, int argc, char **argv) {
  if (argc != 2) return fprintf(stderr, "usage: dir_hier_path FILE\n"), 1;
  char path[4096];
  int status = dir_hier_path(argv[1], config.download_dir, config.uldl_dir_fanout, path, true);
  if (status != 0) return fprintf(stderr, "dir_hier_path: %d\n", status), 1;
  printf("%s\n", path);
  return 0;
}

int create_work_main(SCHED_CONFIG &config, int argc, char **argv) {
  std::string app, name, wu_template, result_template;
  std::vector<INFILE_DESC> infiles;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](std::string &into) {
      if (i + 1 < argc) into = argv[++i];
    };
    if (a == "--appname") value(app);
    else if (a == "--wu_name") value(name);
    else if (a == "--wu_template") value(wu_template);
    else if (a == "--result_template") value(result_template);
    else if (a.rfind("--", 0) == 0) return fprintf(stderr, "create_work: option %s not taken here\n", a.c_str()), 1;
    else {
      INFILE_DESC d;
      memset(&d, 0, sizeof d);
      snprintf(d.name, sizeof d.name, "%s", a.c_str());
      infiles.push_back(d);
    }
  }
  if (app.empty() || name.empty() || wu_template.empty() || result_template.empty())
    return fprintf(stderr, "create_work: --appname, --wu_name and both templates are needed\n"), 1;

  static WORKUNIT wu;  // zeroed: static storage
  snprintf(wu.name, sizeof wu.name, "%s", name.c_str());
  std::string in = read_text(wu_template);
  if (in.empty()) return fprintf(stderr, "create_work: no template %s\n", wu_template.c_str()), 1;
  std::vector<char> in_text(in.begin(), in.end());
  in_text.push_back('\0');
  int status = process_input_template(wu, in_text.data(), infiles, config, nullptr, nullptr);
  if (status != 0) return fprintf(stderr, "create_work: process_input_template: %d\n", status), 1;

  std::string out = read_text(result_template);
  if (out.empty()) return fprintf(stderr, "create_work: no template %s\n", result_template.c_str()), 1;
  std::vector<char> out_text(out.begin(), out.end());
  out_text.resize(out_text.size() + 65536, '\0');  // the library expands the template in place
  R_RSA_PRIVATE_KEY key;
  memset(&key, 0, sizeof key);
  std::string result_name = name + "_0";
  std::vector<char> base(result_name.begin(), result_name.end());
  base.push_back('\0');
  status = process_result_template(out_text.data(), key, base.data(), config);
  if (status != 0) return fprintf(stderr, "create_work: process_result_template: %d\n", status), 1;

  std::ofstream("created/" + name + ".wu") << "<app>" << app << "</app>\n"
                                           << "<min_quorum>" << wu.min_quorum << "</min_quorum>\n"
                                           << "<target_nresults>" << wu.target_nresults << "</target_nresults>\n"
                                           << wu.xml_doc;
  std::ofstream("created/" + name + ".result") << out_text.data();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  static SCHED_CONFIG config;
  if (config.parse_file(".") != 0) return fprintf(stderr, "no config.xml in the working directory\n"), 1;
  std::string self = argv[0];
  self = self.substr(self.rfind('/') + 1);
  if (self == "dir_hier_path") return dir_hier_path_main(config, argc, argv);
  if (self == "create_work") return create_work_main(config, argc, argv);
  return fprintf(stderr, "started as %s: neither create_work nor dir_hier_path\n", self.c_str()), 1;
}
