// Which arithmetic quorvel's fast path runs, chosen once per run before any table is built: the processor's
// 64x64-bit multiply for every prime (on x86-64; Montgomery exponentiation with unsigned __int128), and for
// primes below 2^50 the double-precision FMA loops of support/mod64_fma.h, on AVX2 where the processor has
// it. The environment variable QUORVEL_ARITH names a level instead (for tests and comparisons).
#pragma once

enum fast_arith_level {
  arith_portable = 0,  // no fast path: the portable scalar (or NEON) path
  arith_int128 = 1,    // 64x64-bit multiply only
  arith_fma = 2,       // and the FMA loops' portable twin below 2^50
  arith_avx2 = 3,      // and the FMA loops on AVX2 below 2^50
};

// The level of this run (arith_portable until chosen).
extern int fast_arith;

// The level that name ("portable", "int128", "fma", "avx2") gives, or, for a null or empty name, the best
// this processor runs (arith_portable off x86-64). -1 for an unknown name; -2 for "avx2" without AVX2/FMA.
int choose_fast_arith(const char *name, int have_avx2_fma);
// The name of a level, as QUORVEL_ARITH takes it.
const char *fast_arith_name(int level);
