// A tiny real BOINC application that proves the client harness: it works in steps of 0.1 s (mostly asleep,
// so that a loaded machine hardly stretches them), reports the fraction done after each, checkpoints its
// step when the client grants it, and writes "steps N from K" (K the step it resumed at) to the file it
// resolves as "out".
//   tiny_app STEPS [STATUS]   STATUS: finish with it instead of 0
#include <boinc/boinc_api.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// About 20 ms of CPU time, then 80 ms asleep.
void step() {
  volatile double x = 0;
  for (long i = 0; i < 6000000; i++) x = x + static_cast<double>(i);
  usleep(80000);
}

}  // namespace

int main(int argc, char **argv) {
  boinc_init();
  int steps = argc > 1 ? atoi(argv[1]) : 10;
  int status = argc > 2 ? atoi(argv[2]) : 0;
  char path[512];
  int from = 0;
  boinc_resolve_filename("state", path, sizeof path);
  if (FILE *f = fopen(path, "r")) {
    if (fscanf(f, "%d", &from) != 1) from = 0;
    fclose(f);
  }
  for (int i = from; i < steps; i++) {
    step();
    boinc_fraction_done((i + 1.0) / steps);
    if (boinc_time_to_checkpoint()) {
      if (FILE *f = fopen(path, "w")) {
        fprintf(f, "%d\n", i + 1);
        fclose(f);
      }
      boinc_checkpoint_completed();
    }
  }
  boinc_resolve_filename("out", path, sizeof path);
  if (FILE *f = fopen(path, "w")) {
    fprintf(f, "steps %d from %d\n", steps, from);
    fclose(f);
  }
  boinc_finish(status);
}
