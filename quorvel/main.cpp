// quorvel: a sieve for many sequences k*b^n+/-1 or b^n+/-k at once.
#include "quorvel/driver.h"

int main(int argc, char **argv) { return quorvel_main(argc, argv); }
