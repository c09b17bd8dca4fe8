// A tiny real BOINC application that proves the client harness: it works in steps of 0.1 s (mostly asleep,
// so that a loaded machine hardly stretches them), reports the fraction done after each, checkpoints the
// number of steps done when the client grants it, and writes "steps N from K" (K the step it resumed at) to
// the file it resolves as "out".
//   tiny_app STEPS [STATUS [HOLD]]   STATUS: finish with it instead of 0; HOLD: after HOLD steps, wait (still
//                                    checkpointing) until a file "go" appears in the slot directory
// A test holds the app so that it cannot finish while the test interrupts it, whatever the machine's load.
#include <boinc/boinc_api.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// About 20 ms of CPU time, then 80 ms asleep.
void step() {
  volatile double x = 0;
  for (long i = 0; i < 6000000; i++) x = x + static_cast<double>(i);
  usleep(80000);
}

// The state file is replaced whole: a reader (the test, or the app's next start) sees the old or the new count.
void checkpoint(const char *path, int done) {
  if (!boinc_time_to_checkpoint()) return;
  std::string next = std::string(path) + ".new";
  if (FILE *f = fopen(next.c_str(), "w")) {
    bool written = fprintf(f, "%d\n", done) > 0;
    if (fclose(f) == 0 && written) rename(next.c_str(), path);
  }
  boinc_checkpoint_completed();
}

}  // namespace

int main(int argc, char **argv) {
  boinc_init();
  int steps = argc > 1 ? atoi(argv[1]) : 10;
  int status = argc > 2 ? atoi(argv[2]) : 0;
  int hold = argc > 3 ? atoi(argv[3]) : -1;
  char path[512];
  int from = 0;
  boinc_resolve_filename("state", path, sizeof path);
  if (FILE *f = fopen(path, "r")) {
    if (fscanf(f, "%d", &from) != 1) from = 0;
    fclose(f);
  }
  for (int i = from; i < steps; i++) {
    while (i == hold && access("go", F_OK) != 0) {
      usleep(100000);
      checkpoint(path, i);
    }
    step();
    boinc_fraction_done((i + 1.0) / steps);
    checkpoint(path, i + 1);
  }
  boinc_resolve_filename("out", path, sizeof path);
  if (FILE *f = fopen(path, "w")) {
    fprintf(f, "steps %d from %d\n", steps, from);
    fclose(f);
  }
  boinc_finish(status);
}
