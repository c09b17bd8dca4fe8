// The checkpoint file: one line "pmin=..,factor_count=..,cpu_secs=..,frac_done=..,elapsed_secs=.." that
// says where a range stands, so that a stopped run resumes there with its counts and clocks. A program whose
// process lives on after its range is done (merrowin in the BOINC finish) ends the range with a done record
// instead, the same line for pmin=p_max with ",done_from=range_start" added, and removes it when it exits.
#pragma once
#include <cstdint>

// (p - range_start) / (p_max - range_start): the frac_done field and the status line's progress.
double progress_fraction(uint64_t p);

// Writes the checkpoint for p. The new text goes to a temporary file beside it, flushed to disk, and is
// renamed over the old one, so that a crash leaves either the old or the new checkpoint, never a torn one.
// A file that cannot be created is a warning and the run goes on.
void save_checkpoint(uint64_t p);
// The p to start the range pmin..pmax from: the saved pmin when it lies strictly inside the range (then
// factor_count and both clocks are restored too), else pmin. Fatal when the file exists but holds no field.
// A done record resumes nothing.
uint64_t load_checkpoint(uint64_t pmin, uint64_t pmax);
void delete_checkpoint();

// Replaces the checkpoint by the done record of the range range_start..p_max, so that a start before the
// process has ended does not sieve the range again.
void save_range_done();
// Whether the checkpoint is the done record of exactly the range pmin..pmax.
bool load_range_done(uint64_t pmin, uint64_t pmax);
// Removes the checkpoint when the process exits through exit() (as the BOINC finish does), not before.
void delete_checkpoint_at_exit();
