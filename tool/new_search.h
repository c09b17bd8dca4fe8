// quorvel-tool new: the first term file of a new search, from its definition, with the terms removed that
// have a factor below the smallest p the sieve accepts, and "Sieved to" set to that p.
#pragma once

int new_main(int argc, char **argv);
