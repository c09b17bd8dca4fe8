// Whole-file replacement through a temporary file beside the old one (see replace_file.h).
#include "support/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "support/files.h"
#include "support/output.h"

namespace {
// Makes the rename itself durable; a directory that cannot be opened is left to the file system.
void sync_directory(const char *file_name) {
  std::string dir(file_name);
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}
}  // namespace

std::string replacement_name(const char *file_name) {
  return std::string(file_name) + "." + std::to_string(getpid()) + ".tmp";
}

bool commit_replacement(FILE *stream, const char *file_name) {
  std::string temp = replacement_name(file_name);
  bool ok = fflush(stream) == 0 && ferror(stream) == 0;
  ok = fsync(fileno(stream)) == 0 && ok;
  ok = fclose(stream) == 0 && ok;
  if (!ok || rename(temp.c_str(), file_name) != 0) {
    remove(temp.c_str());
    return false;
  }
  sync_directory(file_name);
  return true;
}

FILE *begin_replacement(const char *file_name) {
  return safe_fopen(replacement_name(file_name).c_str(), "w", error);
}

void end_replacement(FILE *stream, const char *file_name) {
  if (!commit_replacement(stream, file_name)) error("Writing to file `%s' failed.", file_name);
}

void abandon_replacement(FILE *stream, const char *file_name) {
  fclose(stream);
  remove(replacement_name(file_name).c_str());
}
