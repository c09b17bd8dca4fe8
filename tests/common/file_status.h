// Test helpers: what a file is, as the tests of whole-file replacement look at it.
#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

// The permission bits of the file path ends at.
inline mode_t mode_of(const std::string &path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

inline bool is_link(const std::string &path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The temporary files of a replacement ("*.tmp") left in a directory (there should be none).
inline std::vector<std::string> temporary_files(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename());
  return names;
}
