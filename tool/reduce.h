// quorvel-tool reduce -i TERMS -o OUT [--sieved-to P] [-s|-r] FACTORS...: the term file without the terms
// that the factors files name, in the input's own format.
#pragma once

int reduce_main(int argc, char **argv);
