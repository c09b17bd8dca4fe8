// What an x86-64 processor offers the fast arithmetic path: AVX2 with FMA (cpuid through the compiler's
// __builtin_cpu_supports, which also checks that the operating system saves the 256-bit registers).
#pragma once

// 1 when the processor and the system support both AVX2 and FMA; always 0 on other processors.
int detect_avx2_fma();
