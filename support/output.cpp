#include "support/output.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

const char *log_file_name = nullptr;
int pending_length = 0;

namespace {

// Spaces over what is left of the old status line.
void cover_status_line(int printed) {
  while (printed < pending_length) {
    putchar(' ');
    pending_length--;
  }
}

std::string vformat(const char *fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(text.data(), text.size(), fmt, ap);
  text.resize(static_cast<size_t>(n));
  return text;
}

void log_line(int print, const char *prefix, const char *message) {
  if (log_file_name != nullptr) {
    FILE *f = fopen(log_file_name, "a");
    if (f == nullptr) {
      end_status_line();
      printf("WARNING: could not open log file `%s'\n", log_file_name);
    } else {
      char stamp[64];
      time_t now = time(nullptr);
      struct tm local;
      if (localtime_r(&now, &local) != nullptr && strftime(stamp, sizeof stamp, "%c ", &local) > 0)
        fputs(stamp, f);
      fprintf(f, "%s%s\n", prefix, message);
      fclose(f);
    }
  }
  if (print) {
    end_status_line();
    printf("%s%s\n", prefix, message);
    fflush(stdout);
  }
}

void vlog(int print, const char *prefix, const char *fmt, va_list ap) {
  char message[200];
  vsnprintf(message, sizeof message, fmt, ap);
  log_line(print, prefix, message);
}

}  // namespace

void end_status_line() {
  if (pending_length > 0) {
    putchar('\n');
    pending_length = 0;
  }
}

void report(int newline, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (newline == 0) {
    char line[80];
    vsnprintf(line, sizeof line, fmt, ap);
    int printed = static_cast<int>(strlen(line));
    fputs(line, stdout);
    cover_status_line(printed);
    putchar('\r');
    fflush(stdout);
    pending_length = printed;
  } else {
    std::string line = vformat(fmt, ap);
    fputs(line.c_str(), stdout);
    cover_status_line(static_cast<int>(line.size()));
    putchar('\n');
    fflush(stdout);
    pending_length = 0;
  }
  va_end(ap);
}

void logger(int print, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vlog(print, "", fmt, ap);
  va_end(ap);
}

void warning(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vlog(1, "WARNING: ", fmt, ap);
  va_end(ap);
}

void error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vlog(1, "ERROR: ", fmt, ap);
  va_end(ap);
  fflush(stdout);
  exit(1);
}
