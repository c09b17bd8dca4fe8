// The fuzzing frame (see fuzz_harness.h). The targets are linked with exit, fopen and fclose wrapped: exit()
// inside a reader becomes an exception that fuzz_run catches; anywhere else (libFuzzer's own exit) it is
// the real exit.
#include "fuzz_harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "support/alloc.h"
#include "support/files.h"
#include "support/output.h"

namespace {
struct fatal_exit {
  int status;
};
bool in_reader = false;
std::string scratch;
std::set<FILE *> open_streams;

void remove_scratch() {
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
}
}  // namespace

extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (in_reader) throw fatal_exit{status};
  __real_exit(status);
}

// The streams a reader has open, so that those it leaves open at a fatal error are closed again (else a
// long run of the fuzzer would run out of memory and descriptors).
extern "C" FILE *__real_fopen(const char *name, const char *mode);
extern "C" int __real_fclose(FILE *stream);
extern "C" FILE *__wrap_fopen(const char *name, const char *mode) {
  FILE *f = __real_fopen(name, mode);
  if (in_reader && f != nullptr) open_streams.insert(f);
  return f;
}
extern "C" int __wrap_fclose(FILE *stream) {
  open_streams.erase(stream);
  return __real_fclose(stream);
}

void fuzz_init() {
  if (!scratch.empty()) return;
  if (freopen("/dev/null", "w", stdout) == nullptr) abort();
  char pattern[] = "/tmp/qvfuzz.XXXXXX";
  if (mkdtemp(pattern) == nullptr) abort();
  scratch = pattern;
  atexit(remove_scratch);
  log_file_name = nullptr;
}

std::string fuzz_file(const char *name, const uint8_t *data, size_t size) {
  std::string path = scratch + "/" + name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  close(fd);
  return path;
}

bool fuzz_run(void (*body)(void *context), void *context, void (*release)()) {
  in_reader = true;
  bool returned = true;
  try {
    body(context);
  } catch (const fatal_exit &) {
    returned = false;
  }
  in_reader = false;
  if (!returned && release != nullptr) release();
  while (!open_streams.empty()) __wrap_fclose(*open_streams.begin());
  return returned;
}

void fuzz_command_line(const std::string &path, const uint8_t *data, size_t size, int (*parse)(int, char **)) {
  static char program_name[] = "program";
  static char *no_args[] = {program_name, nullptr};
  int argc = 1;
  char **argv = no_args;
  fuzz_guarded([&] {
    read_command_line_file(&argc, &argv, path.c_str());
    parse(argc, argv);
  });
  if (argv == no_args) return;
  // The words point into the block; the first starts after the line's leading blanks.
  std::string text(reinterpret_cast<const char *>(data), size);
  size_t blanks = strspn(text.c_str(), " \t\r");
  safe_free(argv[0] - blanks);
  safe_free(argv);
}
