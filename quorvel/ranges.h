// quorvel's ranges of p: the lowest p it sieves, the range the command line asks for, its refusal, and the
// steps of a range run that resumes from the checkpoint (support/range_run.h runs them).
#pragma once
#include <cstdint>

#include "support/range_run.h"

// -p (or, without it, the input file's "Sieved to" value) and -P; given when -p or -P was on the command
// line, which chooses the explicit range (or Sobistrator mode's own range) over the work file.
struct requested_range {
  bool given = false;
  uint64_t start = 0;
  uint64_t end = 0;
};

// Every p above 720 and above every k: before the terms are read, 720 alone.
p_floor sieve_floor();
// Ends the program when the command line's own bounds are wrong already, before the input file is read.
void check_given_range(uint64_t start, uint64_t end);
// The refusal of the command line's range ("`-p --pmin P0' and `-P --pmax P1' must satisfy ...").
[[noreturn]] void refuse_given_range(range_fault fault, const p_range &range, const p_floor &floor);

// A range resumed from the checkpoint, with the terms of the factors file's lines out of the sieve.
extern const range_steps checkpoint_range_steps;
