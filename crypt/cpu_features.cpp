// CPUID, asked once: leaf 1 for SSSE3, SSE4.1, PCLMULQDQ and AES, leaf 7
// for SHA. The compiler's cpuid helper first checks that the instruction
// exists at all (a 486 has none), which matters in the i686 module.
#include "crypt/cpu_features.h"

#if VAK_X86_FAST_PATHS
#include <cpuid.h>
#endif

static uint32_t g_cpuDetected;
static bool g_cpuAsked;
static uint32_t g_cpuLimit = ~0u;

static uint32_t DetectCpuFeatures() {
  uint32_t features = 0;
#if VAK_X86_FAST_PATHS
  unsigned int eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  bool sse2 = (edx >> 26) & 1, ssse3 = (ecx >> 9) & 1, sse41 = (ecx >> 19) & 1;
  if (!(sse2 && ssse3 && sse41)) return 0;
  if ((ecx >> 1) & 1) features |= CpuPclmul;
  if ((ecx >> 25) & 1) features |= CpuAesNi;
  if (__get_cpuid_max(0, nullptr) >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    if ((ebx >> 29) & 1) features |= CpuShaNi;
  }
#endif
  return features;
}

uint32_t CpuFeatures() {
  if (!g_cpuAsked) {
    g_cpuDetected = DetectCpuFeatures();
    g_cpuAsked = true;
  }
  return g_cpuDetected & g_cpuLimit;
}

void CpuFeaturesLimit(uint32_t mask) { g_cpuLimit = mask; }
