// A small sieve run for the signal tests: hands the primes of PMIN..PMAX to a callback that appends each
// one to PRIMES_FILE (one write per prime, so the file shows exactly what was handed over, whatever ends
// the process). After every HOLD primes (0: never) it waits until a signal has raised an event, so that a test
// which sees that many primes in the file signals the run at a known prime instead of racing it.
// Usage: tool_sieve_driver PMIN PMAX PRIMES_FILE HOLD [IGNORED_SIGNAL...]
// Resumes from checkpoint.txt like a real sieve and logs to sieve_driver.log.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "quorvel/program.h"
#include "support/checkpoint.h"
#include "support/clock.h"
#include "support/events.h"
#include "support/output.h"
#include "support/prime_sieve.h"
#include "support/progress.h"
#include "support/settings.h"

namespace {

int primes_fd = -1;
unsigned long hold = 0;
unsigned long handed = 0;

void append_prime(uint64_t p) {
  char line[32];
  int n = snprintf(line, sizeof line, "%llu\n", static_cast<unsigned long long>(p));
  bool holding = hold > 0 && ++handed % hold == 0;
  // Cleared before the prime shows, so that only a signal sent after it ends the wait; the events pending
  // meanwhile (timers) are served with the signal's.
  if (holding) event_happened = 0;
  if (write(primes_fd, line, static_cast<size_t>(n)) != n) {
    perror("write");
    exit(2);
  }
  while (holding && !event_happened) {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: %s PMIN PMAX PRIMES_FILE HOLD [IGNORED_SIGNAL...]\n", argv[0]);
    return 2;
  }
  set_program(quorvel_program);
  set_elapsed_seconds(0);
  set_cpu_seconds(0);
  for (int i = 5; i < argc; i++) signal(atoi(argv[i]), SIG_IGN);
  install_signal_event(SIGUSR1);
  log_file_name = "sieve_driver.log";
  checkpoint_file_name = "checkpoint.txt";
  hold = strtoul(argv[4], nullptr, 10);
  primes_fd = open(argv[3], O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (primes_fd < 0) {
    perror(argv[3]);
    return 2;
  }
  range_start = p_min = strtoull(argv[1], nullptr, 10);
  p_max = strtoull(argv[2], nullptr, 10);
  term_count = 100;
  n_min = 1;
  n_max = 1000;
  factor_count = 0;
  p_min = load_checkpoint(p_min, p_max);
  prime_sieve_init(p_max);
  sieve_started();
  prime_sieve(p_min, p_max, append_prime);
  sieve_stopped("range is complete", p_max, true);
  prime_sieve_free();
  close(primes_fd);
  return 0;
}
