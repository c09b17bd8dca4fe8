// The choice of the code path: the options first, then the arithmetic that the environment variable names
// (refused when unknown, or avx2 without AVX2), then the processor, which is asked only where its answer
// counts, for a program with a fast path and one without; each path with the arithmetic records it runs,
// below and above 2^50.
#include "support/code_path.h"

#include <gtest/gtest.h>

#include <string>

#include "support/mod64_fma.h"

namespace {

constexpr bool on_x86_64 =
#if defined(__x86_64__)
    true;
#else
    false;
#endif

struct path_case {
  path_option option;
  const char *name;
  bool has_fast_path, neon, avx2_fma;
  path_refusal refusal;
  path_kind kind;
  fast_arith arith;
};

// A processor of the case at hand, counting the questions.
bool has_neon, has_avx2_fma;
int neon_questions = 0;
int ask_neon() { return neon_questions++, has_neon; }
int ask_avx2_fma() { return has_avx2_fma; }
const processor_probe probe = {ask_neon, ask_avx2_fma};

code_path choose(path_option option, const char *name, bool has_fast_path, bool neon, bool avx2_fma,
                 path_refusal *refusal) {
  has_neon = neon;
  has_avx2_fma = avx2_fma;
  neon_questions = 0;
  return choose_code_path(option, name, has_fast_path, probe, refusal);
}

std::string describe(const path_case &c) {
  return std::string("option ") + std::to_string(static_cast<int>(c.option)) + " name " +
         (c.name != nullptr ? c.name : "none") + (c.has_fast_path ? " fast" : "") + (c.neon ? " neon" : "") +
         (c.avx2_fma ? " avx2" : "");
}

TEST(CodePath, OptionsThenTheNamedArithmeticThenTheProcessor) {
  using o = path_option;
  using r = path_refusal;
  using k = path_kind;
  using a = fast_arith;
  const path_kind processor_fast = on_x86_64 ? k::fast : k::scalar;
  const fast_arith processor_int128 = on_x86_64 ? a::int128 : a::portable;
  const path_case cases[] = {
      // The options decide, whatever the name and the processor offer.
      {o::scalar, nullptr, true, true, true, r::none, k::scalar, a::portable},
      {o::vector, nullptr, true, false, false, r::none, k::vector, a::portable},
      {o::scalar, "avx2", true, true, true, r::none, k::scalar, a::portable},
      {o::vector, "int128", true, false, true, r::none, k::vector, a::portable},
      // A name decides next, on any processor; "portable" is the scalar path.
      {o::automatic, "portable", true, true, true, r::none, k::scalar, a::portable},
      {o::automatic, "int128", true, true, false, r::none, k::fast, a::int128},
      {o::automatic, "fma", true, true, false, r::none, k::fast, a::fma},
      {o::automatic, "avx2", true, false, true, r::none, k::fast, a::avx2},
      // Refused names, even beside an option.
      {o::automatic, "avx2", true, false, false, r::no_avx2_fma, k::scalar, a::portable},
      {o::vector, "avx2", true, true, false, r::no_avx2_fma, k::scalar, a::portable},
      {o::automatic, "AVX2", true, false, true, r::unknown_name, k::scalar, a::portable},
      {o::scalar, " fma", true, false, true, r::unknown_name, k::scalar, a::portable},
      // No name (or an empty one): NEON where the processor has it, else the fast path on x86-64.
      {o::automatic, nullptr, true, true, true, r::none, k::vector, a::portable},
      {o::automatic, "", true, false, true, r::none, processor_fast, on_x86_64 ? a::avx2 : a::portable},
      {o::automatic, nullptr, true, false, false, r::none, processor_fast, processor_int128},
      // A program without a fast path reads no name.
      {o::automatic, "sse", false, false, true, r::none, k::scalar, a::portable},
      {o::automatic, "int128", false, true, true, r::none, k::vector, a::portable},
      {o::automatic, nullptr, false, false, true, r::none, k::scalar, a::portable},
  };
  for (const path_case &c : cases) {
    SCOPED_TRACE(describe(c));
    path_refusal refusal = path_refusal::none;
    const code_path path = choose(c.option, c.name, c.has_fast_path, c.neon, c.avx2_fma, &refusal);
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(path.kind, c.kind);
    EXPECT_EQ(path.arith, c.arith);
    // A path forced by an option or a name is taken without asking about NEON.
    const bool named = c.has_fast_path && c.name != nullptr && c.name[0] != '\0';
    EXPECT_EQ(neon_questions, c.option == path_option::automatic && !named ? 1 : 0);
  }
}

// Each path's arithmetic for a prime below 2^50 and one above.
TEST(CodePath, ArithmeticOfEachPathBelowAndAbove2p50) {
  const uint64_t below = mod64_fma_limit - 27, above = mod64_fma_limit + 55;  // primes either side
  struct {
    path_option option;
    const char *name;
    const mod64_ops *small, *large;
  } cases[] = {
      {path_option::scalar, nullptr, &mod64_scalar_ops, &mod64_scalar_ops},
      {path_option::vector, nullptr, &mod64_neon_ops, &mod64_neon_ops},
      {path_option::automatic, "int128", &mod64_montgomery_ops, &mod64_montgomery_ops},
      {path_option::automatic, "fma", &mod64_fma_ops, &mod64_montgomery_ops},
      {path_option::automatic, "avx2", &mod64_avx2_ops, &mod64_montgomery_ops},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.small->name);
    path_refusal refusal;
    const code_path path = choose(c.option, c.name, true, false, true, &refusal);
    EXPECT_EQ(&code_path_ops(path, below), c.small);
    EXPECT_EQ(&code_path_ops(path, above), c.large);
    EXPECT_LT(below, code_path_ops(path, below).p_limit);
    EXPECT_LT(above, code_path_ops(path, above).p_limit);
  }
}


}  // namespace
