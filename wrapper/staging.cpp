// Staging of the task's files (see staging.h).
#include "wrapper/staging.h"

#include <sys/stat.h>

#include <boinc/app_ipc.h>
#include <boinc/filesys.h>

namespace {

// The physical path of a logical name: the target of its soft-link file in the slot, else the name itself.
std::string physical_path(const char *logical_name) {
  std::string path;
  boinc_resolve_filename_s(logical_name, path);
  return path;
}

}  // namespace

void stage_file(const char *logical_name, const std::string &dest) {
  boinc_copy(physical_path(logical_name).c_str(), dest.c_str());
}

void stage_executable(const std::string &logical_name, const std::string &dest) {
  std::string source = physical_path(logical_name.c_str());
  if (boinc_copy(source.c_str(), dest.c_str()) != 0) return;
  struct stat st;
  if (stat(source.c_str(), &st) == 0) chmod(dest.c_str(), st.st_mode & 07777);
}
