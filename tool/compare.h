// quorvel-tool compare FILE1 FILE2: whether two results hold the same set of factor lines.
#pragma once

// Prints the lines found in one file only; returns exit_valid (the same set: order, repeats, line ends and
// "no factors" lines aside), exit_invalid (different sets) or exit_transient (a file cannot be read).
int compare_main(int argc, char **argv);
