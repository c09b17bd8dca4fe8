// What a program started by the release starter sees, for tests/starter: one line per argument
// ("arg: TEXT"), the variable QV_SHOW ("QV_SHOW: TEXT") and the file its C library was loaded from
// ("libc: PATH"); it exits with the status in QV_EXIT (0 when unset).
#include <dlfcn.h>
#include <gnu/libc-version.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  for (int i = 0; i < argc; i++) printf("arg: %s\n", argv[i]);
  const char *show = getenv("QV_SHOW");
  printf("QV_SHOW: %s\n", show != nullptr ? show : "(unset)");
  // A function of the C library that no sanitizer runtime intercepts, unlike printf.
  Dl_info info;
  if (dladdr(reinterpret_cast<void *>(&gnu_get_libc_version), &info) != 0 && info.dli_fname != nullptr)
    printf("libc: %s\n", info.dli_fname);
  const char *status = getenv("QV_EXIT");
  return status != nullptr ? atoi(status) : 0;
}
