// The release archives' starter for a program linked against shared libraries. Installed as DIR/NAME beside
// NAME.bin (the program), ld.so (the dynamic loader) and the libraries, it runs
//   DIR/ld.so --library-path DIR --inhibit-cache --argv0 ARGV0 DIR/NAME.bin ARGS...
// with DIR and NAME from its own file (/proc/self/exe, so that a symbolic link to it works), the arguments
// and the environment unchanged: the program then starts on any Linux of its architecture on the libraries
// of DIR alone, the loader included. A BOINC client runs an app's main program from the project directory,
// where the files of the app version lie side by side, so the same layout serves there.
// Freestanding (its own _start and four system calls, no C library): it must start before any library can be
// found, and a static glibc would make these few hundred bytes of work 370 KB (armhf) to 680 KB (x86-64).
#include <stddef.h>

namespace {

// System call numbers: x86-64, and 32-bit ARM EABI.
#if defined(__x86_64__)
constexpr long sys_write = 1, sys_execve = 59, sys_exit_group = 231, sys_readlinkat = 267;
#elif defined(__arm__)
constexpr long sys_write = 4, sys_execve = 11, sys_exit_group = 248, sys_readlinkat = 332;
#else
#error "the starter knows the system calls of x86-64 and 32-bit ARM only"
#endif
constexpr long at_fdcwd = -100;

// A system call with up to four arguments; the result is -errno on failure.
long system_call(long number, long a, long b, long c, long d = 0) {
#if defined(__x86_64__)
  register long r10 asm("r10") = d;
  long result;
  asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
  return result;
#else
  register long r0 asm("r0") = a;
  register long r1 asm("r1") = b;
  register long r2 asm("r2") = c;
  register long r3 asm("r3") = d;
  register long r7 asm("r7") = number;
  asm volatile("svc 0" : "+r"(r0) : "r"(r1), "r"(r2), "r"(r3), "r"(r7) : "memory");
  return r0;
#endif
}

constexpr size_t path_size = 4096;

size_t length(const char *s) {
  size_t n = 0;
  while (s[n] != '\0') n++;
  return n;
}

// Appends the first n characters of text to the string of *used characters in buffer; false when they do not
// fit.
bool append(char *buffer, size_t *used, const char *text, size_t n) {
  if (*used + n >= path_size) return false;
  for (size_t i = 0; i < n; i++) buffer[(*used)++] = text[i];
  buffer[*used] = '\0';
  return true;
}
bool append(char *buffer, size_t *used, const char *text) { return append(buffer, used, text, length(text)); }

void say(const char *text) { system_call(sys_write, 2, reinterpret_cast<long>(text), static_cast<long>(length(text))); }

[[noreturn]] void fail(const char *name, const char *what, const char *path, long error) {
  say(name);
  say(": ");
  say(what);
  say(path);
  // The errors that a broken or incomplete installation gives, in words.
  say(error == 0     ? "\n"
      : error == -2  ? ": no such file\n"
      : error == -13 ? ": permission denied\n"
      : error == -8  ? ": not an executable of this architecture\n"
                     : ": failed\n");
  for (;;) system_call(sys_exit_group, 127, 0, 0);
}

char self[path_size];       // this file
char directory[path_size];  // its directory: the library path
char loader[path_size];     // DIR/ld.so
char program[path_size];    // DIR/NAME.bin

}  // namespace

extern "C" [[noreturn]] void start(long *stack) {
  int argc = static_cast<int>(stack[0]);
  char **argv = reinterpret_cast<char **>(stack + 1);
  char **envp = argv + argc + 1;

  long n = system_call(sys_readlinkat, at_fdcwd, reinterpret_cast<long>("/proc/self/exe"),
                       reinterpret_cast<long>(self), path_size - 1);
  if (n <= 0 || n >= static_cast<long>(path_size) - 1)
    fail("starter", "cannot read its own path from ", "/proc/self/exe", n);
  size_t slash = static_cast<size_t>(n);  // self is absolute: there is a slash
  while (self[slash - 1] != '/') slash--;
  const char *name = self + slash;
  size_t d = 0, l = 0, p = 0;
  if (!append(directory, &d, self, slash > 1 ? slash - 1 : 1) || !append(loader, &l, self, slash) ||
      !append(loader, &l, "ld.so") || !append(program, &p, self, slash) || !append(program, &p, name) ||
      !append(program, &p, ".bin"))
    fail(name, "its path is too long: ", self, 0);

  const char *fixed[] = {loader, "--library-path", directory, "--inhibit-cache",
                         "--argv0", argc > 0 ? argv[0] : name, program};
  constexpr int fixed_count = sizeof fixed / sizeof fixed[0];
  const char *args[fixed_count + (argc > 1 ? argc - 1 : 0) + 1];
  int count = 0;
  for (const char *a : fixed) args[count++] = a;
  for (int i = 1; i < argc; i++) args[count++] = argv[i];
  args[count] = nullptr;
  long error = system_call(sys_execve, reinterpret_cast<long>(loader), reinterpret_cast<long>(args),
                           reinterpret_cast<long>(envp));
  fail(name, "cannot run ", loader, error);
}

// The kernel enters with the stack pointer on argc, argv..., 0, envp..., 0; start() gets that address.
#if defined(__x86_64__)
asm(".text\n.global _start\n_start:\n  xor %ebp, %ebp\n  mov %rsp, %rdi\n  and $-16, %rsp\n  call start\n  hlt\n");
#else
asm(".text\n.global _start\n_start:\n  mov r0, sp\n  bic sp, sp, #7\n  bl start\n");
#endif
