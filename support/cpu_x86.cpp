// x86 processor features by cpuid, through the compiler's built-ins (0 on every other processor).
#include "support/cpu_x86.h"

int detect_avx2_fma() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? 1 : 0;
#else
  return 0;
#endif
}
