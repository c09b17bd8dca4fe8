// quorvel's command line as quorvel will read it from its command-line file, judged before quorvel starts: the
// wrapper reads progress only from checkpoint.txt and the result only from factors.txt, so a command line that
// puts them elsewhere, or that sieves no explicit range, would end as a success with "no factors" while the
// factors went elsewhere or nothing was sieved.
#pragma once
#include <getopt.h>

#include <string>

// Why the command line in the file at path must not run, or "" when it sieves one explicit range (-p or -P, the
// other end possibly from the ABCD file's header) into factors.txt with its checkpoint in checkpoint.txt. The file is read as quorvel reads it: its first line
// (at most 1023 characters), split at blanks, tabs and line ends, the first word standing for the program name,
// the rest scanned by getopt_long with quorvel's tables; a missing or empty file gives quorvel no arguments.
// Options that quorvel rejects are refused too (quorvel's own diagnostic would go to standard output, which the
// client does not return); every other fault of the values is left to quorvel, which ends with status 1.
std::string command_line_refusal(const std::string &path);
