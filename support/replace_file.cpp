// Whole-file replacement through a temporary file beside the file replaced (see replace_file.h). A name that
// is a symbolic link (a work file shared by several instances through links, say) is followed to the file
// it ends at, so that the rename replaces that file and the link stays; the new file gets the old one's
// permission bits.
#include "support/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/files.h"
#include "support/output.h"

namespace {

constexpr int max_link_hops = 40;  // as the kernel's own limit for a path

std::string directory_of(const std::string &file_name) {
  size_t slash = file_name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file_name.substr(0, slash);
}

// Makes the rename itself durable; a directory that cannot be opened is left to the file system.
void sync_directory(const std::string &file_name) {
  int fd = open(directory_of(file_name).c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The file that file_name ends at through its chain of symbolic links (the last link's target also when
// that does not exist yet); file_name itself when it is no link. A link's relative target is taken from
// the link's directory. A chain that does not end gives up at the kernel's limit (the rename then fails).
std::string link_target(const char *file_name) {
  std::string name(file_name);
  for (int hop = 0; hop < max_link_hops; hop++) {
    char target[PATH_MAX];
    ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
    if (length < 0) return name;
    target[length] = '\0';
    if (target[0] == '/' || name.find('/') == std::string::npos)
      name = target;
    else
      name = directory_of(name) + "/" + target;
  }
  return name;
}

}  // namespace

std::string replacement_name(const char *file_name) {
  return link_target(file_name) + "." + std::to_string(getpid()) + ".tmp";
}

bool commit_replacement(FILE *stream, const char *file_name) {
  std::string target = link_target(file_name);
  std::string temp = target + "." + std::to_string(getpid()) + ".tmp";
  // The permission bits of the file replaced (a new file's from the umask when there is none); a file
  // system without them is no reason to lose the text.
  struct stat old;
  if (stat(target.c_str(), &old) == 0) {
    int kept = fchmod(fileno(stream), old.st_mode & 07777);
    (void)kept;
  }
  bool ok = fflush(stream) == 0 && ferror(stream) == 0;
  ok = fsync(fileno(stream)) == 0 && ok;
  ok = fclose(stream) == 0 && ok;
  if (!ok || rename(temp.c_str(), target.c_str()) != 0) {
    remove(temp.c_str());
    return false;
  }
  sync_directory(target);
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
