// The choice of the run's code path (support/code_path.h).
#include "support/code_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/cpu.h"
#include "support/cpu_x86.h"
#include "support/output.h"
#include "support/program.h"
#include "support/settings.h"

namespace {

// Indexed by the value of fast_arith, in both directions, so the order must match the enum.
const char *const arith_names[] = {"portable", "int128", "fma", "avx2"};

// With the same record for small and large, code_path_ops gives the same arithmetic for every p.
constexpr code_path scalar_path = {"scalar", path_kind::scalar, fast_arith::portable, &mod64_scalar_ops,
                                   &mod64_scalar_ops};
constexpr code_path vector_path = {"neon", path_kind::vector, fast_arith::portable, &mod64_neon_ops, &mod64_neon_ops};

// The FMA loops take the primes below 2^50, the 64x64-bit multiply the rest.
code_path fast_path(fast_arith a) {
  // The default also catches portable, which would come out as int128; choose_code_path therefore
  // turns a named portable into the scalar path before calling this.
  switch (a) {
    case fast_arith::fma:
      return {"fast", path_kind::fast, a, &mod64_fma_ops, &mod64_montgomery_ops};
    case fast_arith::avx2:
      return {"fast", path_kind::fast, a, &mod64_avx2_ops, &mod64_montgomery_ops};
    default:
      return {"fast", path_kind::fast, fast_arith::int128, &mod64_montgomery_ops, &mod64_montgomery_ops};
  }
}

// The arithmetic a name gives, or the refusal.
bool named_arith(const char *name, const processor_probe &probe, fast_arith *a, path_refusal *refusal) {
  // The bound must equal the number of entries in arith_names.
  for (int i = 0; i < 4; i++) {
    if (strcmp(name, arith_names[i]) != 0) continue;
    *a = static_cast<fast_arith>(i);
    // Only avx2 depends on the processor here. The name fma is accepted without asking, since it
    // stands for the portable twin of those loops.
    if (*a == fast_arith::avx2 && !probe.avx2_fma()) {
      *refusal = path_refusal::no_avx2_fma;
      return false;
    }
    return true;
  }
  *refusal = path_refusal::unknown_name;
  return false;
}

// Starts as the scalar path, so that run_code_path refers to a complete record even before a
// selection.
code_path chosen = scalar_path;

}  // namespace

code_path choose_code_path(path_option option, const char *arith_name, bool has_fast_path,
                           const processor_probe &probe, path_refusal *refusal) {
  *refusal = path_refusal::none;
  // A variable set to the empty string counts as unset, and a program without a fast path ignores
  // the name altogether.
  bool named = has_fast_path && arith_name != nullptr && arith_name[0] != '\0';
  fast_arith a = fast_arith::portable;
  // A bad name is refused whatever the options say.
  if (named && !named_arith(arith_name, probe, &a, refusal)) return scalar_path;
  // A forced path wins over a valid name, and neither forced path asks the processor anything.
  if (option == path_option::scalar) return scalar_path;
  if (option == path_option::vector) return vector_path;
  // A name also wins over NEON: portable gives the scalar path even on a processor that has it.
  if (named) return a == fast_arith::portable ? scalar_path : fast_path(a);
  if (probe.neon()) return vector_path;
#if defined(__x86_64__)
  // Outside x86-64 this automatic step is compiled out, so there the fast path is reached only by
  // name.
  if (has_fast_path) return fast_path(probe.avx2_fma() ? fast_arith::avx2 : fast_arith::int128);
#endif
  return scalar_path;
}

void select_code_path(path_option option) {
  const char *variable = program().arith_variable;
  const char *name = variable != nullptr ? getenv(variable) : nullptr;
  path_refusal refusal;
  // The detection functions are passed uncalled, so each runs only if the choice gets that far. On
  // a refusal chosen briefly holds the scalar path, until one of the errors below ends the
  // program.
  chosen = choose_code_path(option, name, variable != nullptr, {detect_neon, detect_avx2_fma}, &refusal);
  if (refusal == path_refusal::unknown_name)
    error("Unknown arithmetic `%s' in %s (portable, int128, fma or avx2).", name, variable);
  if (refusal == path_refusal::no_avx2_fma) error("%s=avx2, but this processor has no AVX2 with FMA.", variable);
}

const code_path &run_code_path() { return chosen; }

// The scalar path prints nothing.
void print_code_path() {
  if (verbose_opt < 1) return;
  if (chosen.kind == path_kind::vector) printf("NEON code path, ");
  if (chosen.kind == path_kind::fast) printf("Fast code path (%s), ", fast_arith_name(chosen.arith));
}

const char *fast_arith_name(fast_arith a) { return arith_names[static_cast<int>(a)]; }
