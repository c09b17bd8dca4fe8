// The NEON choice of the ARM build under qemu-arm, from the auxiliary vector that the emulator gives the
// process for the processor it emulates (its /proc/cpuinfo is the host's, which names no ARM features).
#include <gtest/gtest.h>

#include <string>

#include "common/run_program.h"

namespace {

TEST(NeonDetection, TheEmulatedProcessorsAuxiliaryVectorDecides) {
  if (QV_EMULATOR[0] == '\0') GTEST_SKIP() << "only the ARM build runs under an emulator";
  struct {
    const char *cpu;
    bool neon;
  } cases[] = {
      {"cortex-a15", true},
      {"cortex-a9", true},
      {"cortex-r5f", false},  // VFPv3-D16 without NEON
  };
  for (const auto &c : cases) {
    temp_dir dir;
    dir.write("qv5data.txt", "ABCD 3*2^$a-1 [100] // Sieved to 1000\n2\n4\n");
    dir.write("qv5work.txt", "");
    program_result r = run_program(QV_QUORVEL_BIN, {"-v"}, dir.path(), {std::string("QEMU_CPU=") + c.cpu});
    EXPECT_EQ(r.exit_status, 0) << c.cpu << r.output;
    EXPECT_EQ(r.output.find("NEON code path") != std::string::npos, c.neon) << c.cpu << r.output;
  }
}

}  // namespace
