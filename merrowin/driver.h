// merrowin's start-up and its one range per run: BOINC start, arguments (from the command-line file when
// there are none), options, file names resolved through the client, the term file, known factors, the term
// tables, the range from the command line or the work file, the sieve, and the finish through the client.
#pragma once

int merrowin_main(int argc, char **argv);
