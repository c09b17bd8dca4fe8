// merrowin's calls into the BOINC API library (Debian's libboinc-app), all in one place. The same calls are
// made with or without a client (only the library's slot lock is left out without one): without one, every
// name resolves to itself and the library runs the task standalone.
#pragma once
#include <cstddef>

constexpr size_t max_file_name = 511;  // characters of a resolved file name

// The first statement of the program.
void client_init();
// The name of the file a logical name stands for, newly allocated. A name (given or resolved) longer than
// max_file_name characters is fatal.
char *client_resolve(const char *name);
// The run-control hooks: fraction done after every status line, a checkpoint only when the client grants
// one (then the ABC output file, then the completion call).
void install_client_hooks();
// Ends the task with status 0; does not return.
[[noreturn]] void client_finish();
