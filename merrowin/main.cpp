// merrowin: a sieve for generalised Cullen and Woodall numbers n*b^n+1 and n*b^n-1, run by the BOINC
// client or from a command line.
#include "merrowin/driver.h"

int main(int argc, char **argv) { return merrowin_main(argc, argv); }
