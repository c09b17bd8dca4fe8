// One line per message on standard error (see messages.h).
#include "wrapper/messages.h"

#include <cstdarg>
#include <cstdio>

void wrapper_message(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  fflush(stderr);
}
