// The program's start-up: arguments, options, process settings, the input, then the run.
#pragma once

int quorvel_main(int argc, char **argv);
