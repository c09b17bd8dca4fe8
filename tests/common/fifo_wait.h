// Holding a program at a known point without a timing window: a FIFO in place of one of its files makes the
// program sleep in the open of that file until the test opens the other end, and /proc tells when it sleeps
// there.
#pragma once
#include <string>

// mkfifo; false when it fails.
bool make_fifo(const std::string &path);

enum class process_point { opening_fifo, ended, timed_out };
// Waits until process pid (a child of this one, not yet reaped) sleeps opening a FIFO that has no reader,
// or has ended; gives up after two minutes.
process_point wait_opening_fifo_or_end(int pid);

// Opens the FIFO for reading and writing (which never sleeps), so that every later open by the program
// goes through at once; returns the descriptor. drain_fifo reads what the program wrote, without waiting.
int hold_fifo(const std::string &path);
std::string drain_fifo(int fd);
// Opens the FIFO for reading (which lets a program sleeping in its open go on) and reads until the program
// closes it.
std::string read_fifo_once(const std::string &path);
