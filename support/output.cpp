// Screen output, the log file, warnings and fatal errors. Every line goes to standard output; a WARNING or
// ERROR line also goes to standard error when that is another file, because under the BOINC client only the
// task's stderr.txt comes back (merrowin's after boinc_init, quorvel's through the wrapper), while a
// terminal that is both sees the line once.
#include "support/output.h"

#include <sys/stat.h>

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

// Whether standard error is another file than standard output. Asked for every line: boinc_init sends
// standard error to stderr.txt after the program has started.
bool stderr_apart() {
  struct stat out, err;
  if (fstat(fileno(stderr), &err) != 0) return false;
  if (fstat(fileno(stdout), &out) != 0) return true;
  return out.st_dev != err.st_dev || out.st_ino != err.st_ino;
}

// A WARNING or ERROR line: on the screen, and on standard error when that is apart.
void print_alert(const char *prefix, const char *message) {
  end_status_line();
  printf("%s%s\n", prefix, message);
  fflush(stdout);
  if (stderr_apart()) fprintf(stderr, "%s%s\n", prefix, message);
}

void log_line(int print, const char *prefix, const char *message) {
  if (log_file_name != nullptr) {
    FILE *f = fopen(log_file_name, "a");
    if (f == nullptr) {
      print_alert("WARNING: ", ("could not open log file `" + std::string(log_file_name) + "'").c_str());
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
  if (print && prefix[0] != '\0') {
    print_alert(prefix, message);
  } else if (print) {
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
