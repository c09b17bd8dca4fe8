// The release archives' starter for a program linked against shared libraries, built once per such program
// with the program's name NAME compiled in (QV_STARTED_PROGRAM). It runs
//   DIR/ld.so --library-path DIR --inhibit-cache --argv0 ARGV0 DIR/NAME.bin ARGS...
// with the arguments and the environment unchanged, where DIR holds NAME.bin (the program), ld.so (the
// dynamic loader) and the libraries under their own names: the program then starts on any Linux of its
// architecture on the files of DIR alone, the loader included.
// DIR is the starter's own directory (from /proc/self/exe, so that a symbolic link to it works), except in a
// BOINC slot. A BOINC client keeps an app version's files in the project directory under physical names
// unique to that version, runs the main program as ../../projects/PROJECT/PHYSICAL-NAME with the task's
// slot as working directory, and puts each file with <copy_file/> into the slot as a copy under its open
// name: there DIR is the slot, which is also why the name cannot come from the starter's own file. The
// working directory is taken as a slot only when its path is G/slots/N (N a number) and the starter's is
// G/projects/P/F, both without symbolic links, the layout of the client's data directory G: a slot beside
// the starter's own project directory, made by whoever made that one. Any other working directory (a user's,
// a download folder, a look-alike reached through links) supplies nothing.
// Freestanding (its own _start and five system calls, no C library): it must start before any library can be
// found, and a static glibc would make these few hundred bytes of work 370 KB (armhf) to 680 KB (x86-64).
#include <asm/unistd.h>
#include <stddef.h>

namespace {

constexpr const char *name = QV_STARTED_PROGRAM;
constexpr long at_fdcwd = -100;

// A system call with up to four arguments; the result is -errno on failure.
long system_call(long number, long a, long b, long c = 0, long d = 0) {
#if defined(__x86_64__)
  register long r10 asm("r10") = d;
  long result;
  asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
  return result;
#elif defined(__arm__)
  register long r0 asm("r0") = a;
  register long r1 asm("r1") = b;
  register long r2 asm("r2") = c;
  register long r3 asm("r3") = d;
  register long r7 asm("r7") = number;
  asm volatile("svc 0" : "+r"(r0) : "r"(r1), "r"(r2), "r"(r3), "r"(r7) : "memory");
  return r0;
#else
#error "the starter knows the system calls of x86-64 and 32-bit ARM only"
#endif
}

constexpr size_t path_size = 4096;

size_t length(const char *s) {
  size_t n = 0;
  while (s[n] != '\0') n++;
  return n;
}

bool same(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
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

void say(const char *text) {
  system_call(__NR_write, 2, reinterpret_cast<long>(text), static_cast<long>(length(text)));
}

// Ends the start with status 127, the shell's for a command that cannot be run; in a slot it also says what an
// app version must give.
[[noreturn]] void fail(const char *what, const char *path, long error, bool slot) {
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
  if (slot) {
    say(name);
    say(": in a BOINC slot ld.so, ");
    say(name);
    say(".bin and the libraries are the copies of the app version's files with <copy_file/> and those open names\n");
  }
  for (;;) system_call(__NR_exit_group, 127, 0);
}

// Where the slash before the last path component of the first n characters of path is (n when none).
size_t last_slash(const char *path, size_t n) {
  for (size_t i = n; i > 0; i--)
    if (path[i - 1] == '/') return i - 1;
  return n;
}

// Whether the first n characters of text end in suffix.
bool ends_with(const char *text, size_t n, const char *suffix) {
  size_t k = length(suffix);
  return n >= k && same(text + n - k, suffix, k);
}

// Whether directory (the working directory) is G/slots/N with N a number and self is G/projects/P/F: a slot
// of the BOINC data directory that holds the starter in one of its project directories.
bool is_slot(const char *self, size_t self_length, const char *directory) {
  size_t project_end = last_slash(self, self_length);  // self begins with G/projects/P
  size_t projects_end = last_slash(self, project_end);  // and with G/projects
  if (projects_end == project_end || !ends_with(self, projects_end, "/projects")) return false;
  size_t g = projects_end - length("/projects");
  const char *slots = "/slots/";
  // Each comparison ends at the first difference, the end of directory at the latest.
  if (!same(directory, self, g) || !same(directory + g, slots, length(slots))) return false;
  // N is not empty: a path from getcwd does not end in a slash.
  const char *number = directory + g + length(slots);
  for (; *number != '\0'; number++)
    if (*number < '0' || *number > '9') return false;
  return true;
}

char self[path_size];       // this file
char directory[path_size];  // DIR
char loader[path_size];     // DIR/ld.so
char program[path_size];    // DIR/NAME.bin

}  // namespace

extern "C" [[noreturn]] void start(long *stack) {
  int argc = static_cast<int>(stack[0]);
  char **argv = reinterpret_cast<char **>(stack + 1);
  char **envp = argv + argc + 1;

  long n = system_call(__NR_readlinkat, at_fdcwd, reinterpret_cast<long>("/proc/self/exe"),
                       reinterpret_cast<long>(self), path_size - 1);
  if (n <= 0 || n >= static_cast<long>(path_size) - 1)
    fail("cannot read its own path from ", "/proc/self/exe", n, false);
  size_t self_length = static_cast<size_t>(n);
  // The working directory's path, without links; on failure (an unreachable or too long path) it is no slot.
  bool slot = system_call(__NR_getcwd, reinterpret_cast<long>(directory), path_size) > 0 && directory[0] == '/' &&
              is_slot(self, self_length, directory);
  size_t d = slot ? length(directory) : 0, l = 0, p = 0;
  if (!slot) {
    size_t slash = last_slash(self, self_length);  // self is absolute: there is a slash
    append(directory, &d, self, slash > 0 ? slash : 1);
  }
  // The loader splits its library path at ':' and ';' and reads an empty part as the working directory.
  for (size_t i = 0; i < d; i++)
    if (directory[i] == ':' || directory[i] == ';')
      fail("its directory's path holds ':' or ';': ", directory, 0, slot);
  const char *separator = d > 1 ? "/" : "";
  if (!append(loader, &l, directory, d) || !append(loader, &l, separator) || !append(loader, &l, "ld.so") ||
      !append(program, &p, directory, d) || !append(program, &p, separator) || !append(program, &p, name) ||
      !append(program, &p, ".bin"))
    fail("its directory's path is too long: ", directory, 0, slot);

  const char *fixed[] = {loader, "--library-path", directory, "--inhibit-cache",
                         "--argv0", argc > 0 ? argv[0] : name, program};
  constexpr int fixed_count = sizeof fixed / sizeof fixed[0];
  const char *args[fixed_count + (argc > 1 ? argc - 1 : 0) + 1];
  int count = 0;
  for (const char *a : fixed) args[count++] = a;
  for (int i = 1; i < argc; i++) args[count++] = argv[i];
  args[count] = nullptr;
  long error = system_call(__NR_execve, reinterpret_cast<long>(loader), reinterpret_cast<long>(args),
                           reinterpret_cast<long>(envp));
  fail("cannot run ", loader, error, slot);
}

// The kernel enters with the stack pointer on argc, argv..., 0, envp..., 0; start() gets that address.
#if defined(__x86_64__)
asm(".text\n.global _start\n_start:\n  xor %ebp, %ebp\n  mov %rsp, %rdi\n  and $-16, %rsp\n  call start\n  hlt\n");
#else
asm(".text\n.global _start\n_start:\n  mov r0, sp\n  bic sp, sp, #7\n  bl start\n");
#endif
