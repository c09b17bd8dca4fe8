// The wrapper's messages: one line each on standard error (which the BOINC diagnostics send to the slot's
// standard-error file), flushed at once so that a crash or a kill loses none.
#pragma once

void wrapper_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
