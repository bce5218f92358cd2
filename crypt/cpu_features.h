// Run-time CPU detection for the fast paths of CRC32, AES and SHA-1.
//
// The module is built for the plainest i686 and must run on processors
// without SSE, so no instruction-set flag is given to the whole build:
// each fast path is one function compiled for its instructions (a target
// attribute) and is only called when CpuFeatures() says the processor has
// them. Every fast path has a portable fallback that gives the same bytes.
// CPUID is asked once; CpuFeaturesLimit lets tests and benchmarks turn fast
// paths off to compare them against the fallbacks.
#pragma once
#include <stdint.h>

enum CpuFeature : uint32_t {
  CpuPclmul = 1,  // carry-less multiply, with SSE4.1 (CRC32 folding)
  CpuAesNi = 2,   // AES round instructions, with SSE4.1
  CpuShaNi = 4,   // SHA-1 instructions, with SSE4.1
};

// The features the fast paths may use: detected ones within the limit.
uint32_t CpuFeatures();
// Allows only the features in mask from now on (all: ~0u).
void CpuFeaturesLimit(uint32_t mask);

// Compiler support for the fast paths: GCC or Clang on x86. On 32-bit
// Windows the stack is only 4-byte aligned, so an entry point that keeps
// 16-byte vectors on the stack realigns it.
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
#define VAK_X86_FAST_PATHS 1
#if defined(__i386__)
#define VAK_SIMD_ENTRY __attribute__((force_align_arg_pointer))
#else
#define VAK_SIMD_ENTRY
#endif
#else
#define VAK_X86_FAST_PATHS 0
#endif
