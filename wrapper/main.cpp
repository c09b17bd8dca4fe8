// quorvel-wrapper: runs quorvel as a BOINC task. Until the wrapper lands it only announces itself.
#include <cstdio>

int main() {
  fprintf(stderr, "BOINC Zentharo quorvel 1.05 wrapper\n");
  fprintf(stderr, "Using Torvennis' quorvel 1.8.11 (ARM 32bit)\n\n");
  return 0;
}
