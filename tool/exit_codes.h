// The exit codes of verify and compare: those BOINC's script validator takes from its init and compare
// scripts, so that "quorvel-tool verify files" and "quorvel-tool compare files files2" work as they stand.
#pragma once

constexpr int exit_valid = 0;      // every line holds / the results agree
constexpr int exit_invalid = 1;    // a line does not hold / the results differ
constexpr int exit_transient = 3;  // a file cannot be read (or the command is wrong): try again later
