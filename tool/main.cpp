// quorvel-tool: what a prime search needs between the sieves, and what a BOINC project's server runs.
#include "tool/driver.h"

int main(int argc, char **argv) { return tool_main(argc, argv); }
