// One running instance per set of file names. Copies of a program in one directory share their checkpoint,
// work, status and factors files unless -u gives each its own names; two that share them undo each other's
// work. Each instance therefore holds an advisory lock on a lock file named like its other files (with the
// uid) for its whole run, and a second instance with the same names stops before it touches any of them.
#pragma once

// Locks lock_file_name (created when missing; it stays behind, empty) until the process ends. The name is
// kept as long as the lock (so an allocated one is the lock's from then on). Fatal when another process
// holds the lock or the file cannot be created. The lock is not inherited by child processes, and the
// operating system drops it however the process ends.
void lock_instance(const char *lock_file_name);
