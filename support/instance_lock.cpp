// The instance lock (see instance_lock.h): an fcntl write lock on the whole lock file, kept on an open
// descriptor until the process ends.
#include "support/instance_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/output.h"

namespace {
int lock_fd = -1;                // open for the life of the process: closing it would drop the lock
const char *lock_name = nullptr;  // the lock file's name, kept with it
}  // namespace

void lock_instance(const char *lock_file_name) {
  lock_name = lock_file_name;
  int fd = open(lock_file_name, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) error("Failed to open output file `%s'.", lock_file_name);
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd, F_SETLK, &whole) != 0) {
    if (errno == EACCES || errno == EAGAIN)
      error("Another instance is running with the same file names (it holds the lock on `%s'); give each copy "
            "in this directory its own -u UID.",
            lock_file_name);
    // A file system without locks (some network mounts): the run goes on unguarded.
    warning("Could not lock `%s'.", lock_file_name);
  }
  lock_fd = fd;
}
