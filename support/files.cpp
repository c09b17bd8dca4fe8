// Text files: opening with a chosen reporter, closing, data lines read in pieces of at most 255 characters
// (blank and '#' lines skipped, line numbers counted), the command-line file and per-process file names.
#include "support/files.h"

#include <cctype>
#include <cstring>

#include "support/alloc.h"
#include "support/output.h"

int line_number = 0;

namespace {
char line_buffer[256];
bool in_long_comment = false;  // the last piece read was part of a comment line without its line end
bool last_cut = false;         // the data line returned last has more pieces

// fgets into line_buffer, through getc_unlocked: term files are mostly lines of one to three digits, for which
// fgets's lock and calls cost more than the reading (a quarter of quorvel's set-up on a 30-sequence file of
// 841,000 lines). Returns the characters read, 0 at the end of the file or on a read error.
int read_piece(FILE *stream) {
  int n = 0;
  while (n < static_cast<int>(sizeof line_buffer) - 1) {
    int c = getc_unlocked(stream);
    if (c == EOF) {
      if (ferror(stream)) return 0;
      break;
    }
    line_buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line_buffer[n] = '\0';
  return n;
}

// A full buffer without a line end is a piece of a longer line unless the file ends (or its line end
// comes) right after it.
bool more_of_line(FILE *stream) {
  if (strlen(line_buffer) < sizeof line_buffer - 1) return false;
  int next = getc(stream);
  if (next == EOF) return false;
  ungetc(next, stream);
  return next != '\n' && next != '\r';
}
}  // namespace

FILE *safe_fopen(const char *name, const char *mode, reporter_fn reporter) {
  FILE *f = fopen(name, mode);
  if (f == nullptr && reporter != nullptr)
    reporter("Failed to open %sput file `%s'.", mode[0] == 'r' ? "in" : "out", name);
  line_number = 0;
  in_long_comment = false;
  last_cut = false;
  return f;
}

void safe_fclose(FILE *stream, const char *name) {
  if (stream == nullptr) return;
  if (fclose(stream) != 0) warning("Problem closing file `%s'.", name);
}

char *next_data_line(FILE *stream) {
  while (int n = read_piece(stream)) {
    line_number++;
    bool complete = line_buffer[n - 1] == '\n';
    if (in_long_comment) {
      in_long_comment = !complete;
      continue;
    }
    char *text = line_buffer;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\v' || *text == '\f') text++;
    if (*text == '\n' || *text == '\0') continue;
    if (*text == '#') {
      in_long_comment = !complete;
      continue;
    }
    last_cut = !complete && more_of_line(stream);
    return text;
  }
  return nullptr;
}

bool data_line_cut() { return last_cut; }

void skip_cut_line(FILE *stream) {
  if (!last_cut) return;
  int c;
  do {
    c = getc(stream);
  } while (c != EOF && c != '\n');
  last_cut = false;
}

void line_error(const char *message, const char *format_name, const char *file_name) {
  if (format_name != nullptr)
    error("Line %d: %s in %s format file `%s'.", line_number, message, format_name, file_name);
  error("Line %d: %s in file `%s'.", line_number, message, file_name);
}

namespace {
// The argument vector read from a command-line file, the program's for its whole life: held here so that it
// stays reachable after the caller's copy is gone (the sanitizer build's leak check looks for blocks that
// nothing points to).
char **volatile file_arguments = nullptr;  // volatile: a store that is never read must stay
}  // namespace

void read_command_line_file(int *argc, char ***argv, const char *file_name) {
  FILE *f = safe_fopen(file_name, "r", nullptr);
  if (f == nullptr) return;
  // The new arguments point into this block, so it stays allocated for the life of the program.
  auto *line = static_cast<char *>(safe_malloc(1024));
  if (fgets(line, 1024, f) == nullptr) line[0] = '\0';
  int slots = 16, count = 0;
  auto **args = static_cast<char **>(safe_malloc(slots * sizeof(char *)));
  char *save = nullptr;
  for (char *word = strtok_r(line, " \t\r\n", &save); word != nullptr; word = strtok_r(nullptr, " \t\r\n", &save)) {
    if (count + 1 >= slots) {
      slots += 16;
      args = static_cast<char **>(safe_realloc(args, slots * sizeof(char *)));
    }
    args[count++] = word;
  }
  if (count == 0) {
    safe_free(line);
    safe_free(args);
    safe_fclose(f, file_name);
    return;
  }
  args[count] = nullptr;
  report(1, "(Read %d command line arguments from file `%s').", count - 1, file_name);
  *argc = count;
  file_arguments = args;
  *argv = args;
  safe_fclose(f, file_name);
}

char *make_file_name(const char *base, const char *extension, const char *uid) {
  size_t size = strlen(base) + strlen(extension) + (uid != nullptr ? strlen(uid) + 1 : 0) + 2;
  auto *name = static_cast<char *>(safe_malloc(size));
  if (uid != nullptr)
    snprintf(name, size, "%s-%s.%s", base, uid, extension);
  else
    snprintf(name, size, "%s.%s", base, extension);
  return name;
}
