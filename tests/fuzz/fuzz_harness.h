// Shared frame of the libFuzzer targets: each input is written to a file of a fixed name in a directory of
// this process, and a reader of the programs is run on it. A fatal error of the reader (error(), which ends
// the program) is a proper outcome for a bad file: its exit is caught and ends only this input, so the
// fuzzer goes on looking for crashes and sanitizer reports.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Screen output off (every message of the readers goes to standard output), the scratch directory made.
void fuzz_init();
// The input as the file `name` in the scratch directory; returns its path.
std::string fuzz_file(const char *name, const uint8_t *data, size_t size);
// Runs body; true when it returned, false when it ended through exit() (a fatal error). After a fatal
// error, release() (when given) lets go of the reader's state before the streams left open are closed.
bool fuzz_run(void (*body)(void *context), void *context, void (*release)());

// The input as the command-line file at path, read as a program started without arguments reads it, and
// its words handed to parse (the program's option parser); the line's block, which a program keeps for its
// life, goes with the input.
void fuzz_command_line(const std::string &path, const uint8_t *data, size_t size, int (*parse)(int, char **));

template <typename F>
bool fuzz_guarded(F &&body, void (*release)() = nullptr) {
  return fuzz_run([](void *context) { (*static_cast<F *>(context))(); }, &body, release);
}
