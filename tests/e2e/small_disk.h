// A nearly full disk for the fault tests: a 64 KB tmpfs mounted on a directory for the life of the object,
// filled to the last byte and then given back a chosen number of 4 KB pages. mounted() is false when this
// process may not mount (the tests then fall back to a file-size limit, or skip).
#pragma once
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

class small_disk {
 public:
  explicit small_disk(const std::string &path) : path_(path) {
    mkdir(path.c_str(), 0755);
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~small_disk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  small_disk(const small_disk &) = delete;
  small_disk &operator=(const small_disk &) = delete;
  bool mounted() const { return mounted_; }
  const std::string &path() const { return path_; }

  // Fills the disk to the last byte, then frees `pages` pages of 4 KB.
  bool fill_leaving(int pages) const {
    std::string filler = path_ + "/filler";
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    char block[4096] = {};
    off_t size = 0;
    ssize_t got;
    while ((got = write(fd, block, sizeof block)) > 0) size += got;
    bool ok = size >= pages * 4096 && ftruncate(fd, size - pages * 4096) == 0;
    close(fd);
    return ok;
  }
  void free_all() const { unlink((path_ + "/filler").c_str()); }

 private:
  std::string path_;
  bool mounted_ = false;
};
