// Staging of the task's files into the slot directory: each logical name is resolved to its physical file
// through the BOINC API and copied to the name quorvel expects.
#pragma once
#include <string>

// Copies the physical file of a logical name to dest. A failure is left for quorvel to meet: it then fails on
// its own and its exit status reports it.
void stage_file(const char *logical_name, const std::string &dest);

// The same for an executable: the copy also gets the source's mode bits, which Debian 12's boinc_copy (7.20.5)
// does not carry over (its copies are 0644, and execv would fail).
void stage_executable(const std::string &logical_name, const std::string &dest);
