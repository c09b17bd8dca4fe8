// quorvel-tool compare FILE1 FILE2: whether two results hold the same factors.
#pragma once

// Prints the lines found in one file only; returns exit_valid (the same set of factor lines: order, repeats,
// line ends and "no factors" lines aside), exit_invalid or exit_transient (a file cannot be read, or not two
// files given).
int compare_main(int argc, char **argv);
