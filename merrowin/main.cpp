// merrowin: the Cullen/Woodall sieve. Until its sieve lands it only announces itself.
#include <cstdio>

#include "support/program.h"

int main() {
  set_program(merrowin_program);
  printf("merrowin 1.3.8 -- A sieve for Generalised Cullen/Woodall numbers n*b^n+/-1.\n");
  return 0;
}
