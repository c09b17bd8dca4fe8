// Line reading for factor and result files with the C library's getline, so that a line of any length
// is read whole.
#include "tool/text_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string read_text_lines(const std::string &path, const std::function<void(const text_line &)> &each) {
  FILE *f = fopen(path.c_str(), "r");
  if (f == nullptr) return strerror(errno);
  char *buffer = nullptr;
  size_t size = 0;
  text_line line{0, "", true};
  ssize_t got;
  errno = 0;
  while ((got = getline(&buffer, &size, f)) > 0) {
    line.number++;
    line.ended = buffer[got - 1] == '\n';
    line.text.assign(buffer, static_cast<size_t>(got) - (line.ended ? 1 : 0));
    each(line);
  }
  std::string problem = ferror(f) ? strerror(errno != 0 ? errno : EIO) : "";
  free(buffer);
  fclose(f);
  return problem;
}
