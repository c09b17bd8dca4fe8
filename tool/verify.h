// quorvel-tool verify FILE...: every line of every factors or result file must hold.
#pragma once

// Prints each bad line as "FILE:LINE: reason" and one summary line per file; returns exit_valid,
// exit_invalid (a line does not hold, or a file holds no line at all) or exit_transient (a file cannot be
// read, and no line was found bad).
int verify_main(int argc, char **argv);

// The same for one file: exit_valid, exit_invalid or exit_transient.
int verify_file(const char *path);
