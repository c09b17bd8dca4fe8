// The code path of a run, chosen once at start-up before any table is built and kept for the whole run: the
// portable scalar path, the vector path (NEON, or its portable twin where --neon asks for it elsewhere), or
// the fast path of x86-64 with the arithmetic it runs. The options decide first (a path forced by --no-neon or
// --novfp, or by --neon); then the program's environment variable that names the fast path's arithmetic, for
// tests and comparisons; then the processor: NEON where it has it, else on x86-64 the fast path (its FMA
// loops on AVX2 where the processor has both), else the scalar path. Each program maps the path to its
// kernel; the arithmetic comes with the path as records of support/mod64_ops.h.
#pragma once
#include <cstdint>

#include "support/mod64_ops.h"

enum class path_kind { scalar, vector, fast };

// The fast path's arithmetic, as its environment variable names it ("portable": no fast path): the 64x64-bit
// multiply alone (Montgomery exponentiation), and below 2^50 the FMA loops' portable twin or the FMA loops on
// AVX2.
enum class fast_arith { portable, int128, fma, avx2 };

struct code_path {
  const char *name;        // "scalar", "neon" or "fast"
  path_kind kind;
  fast_arith arith;        // the fast path's arithmetic; portable on the other paths
  const mod64_ops *small;  // the array arithmetic of the primes below small->p_limit
  const mod64_ops *large;  // and of the primes at and above it
};

// The arithmetic of the path for the prime p.
static inline const mod64_ops &code_path_ops(const code_path &path, uint64_t p) {
  return p < path.small->p_limit ? *path.small : *path.large;
}

// What the options ask for.
enum class path_option { automatic, scalar, vector };

// What the choice may ask of the processor (detect_neon, detect_avx2_fma: 1 when it has it); each question is
// asked only when the answer can change the path.
struct processor_probe {
  int (*neon)();
  int (*avx2_fma)();
};

// Why a named arithmetic was refused.
enum class path_refusal { none, unknown_name, no_avx2_fma };

// The path for option and the arithmetic named (null or empty: none), in a program that has a fast path or
// not (a program without one never reads a name). A refused name gives the scalar path and the reason.
code_path choose_code_path(path_option option, const char *arith_name, bool has_fast_path,
                           const processor_probe &probe, path_refusal *refusal);

// Chooses the run's path for option, with the name from the program's environment variable
// (program_settings::arith_variable) and the processor's features; a refused name is fatal.
void select_code_path(path_option option);
// The run's path (the scalar path until select_code_path).
const code_path &run_code_path();
// With -v at least 1: "NEON code path, " or "Fast code path (ARITH), ", no line end (the cache line ends it).
void print_code_path();

// The name the environment variable takes for a.
const char *fast_arith_name(fast_arith a);
