#include "quorvel/driver.h"

#include <cstdio>

#include "support/program.h"

int quorvel_main(int, char **) {
  set_program(quorvel_program);
  printf("quorvel 1.8.11 -- A sieve for multiple sequences k*b^n+/-1 or b^n+/-k.\n");
  return 0;
}
