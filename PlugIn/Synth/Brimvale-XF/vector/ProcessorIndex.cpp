#include "ProcessorIndex.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Whether the operating system saves and restores the AVX-512 state: XCR0 must enable the
// SSE, AVX, mask and both upper ZMM parts (bits 1, 2, 5, 6 and 7). xgetbv is read only
// once the processor says the operating system has enabled it (OSXSAVE).
bool SavesAvx512State() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
  unsigned low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  constexpr unsigned Needed = 0xE6;
  return (low & Needed) == Needed;
}
#endif

int32_t ChooseProcessorIndex() {
  int32_t index = ProcessorPortable;
#if defined(__SSE2__)
  index = ProcessorSse2;
#endif
#if defined(__x86_64__) || defined(__i386__)
  // Needed before __builtin_cpu_supports while static constructors run. The test covers
  // the operating system's saving of the 256-bit registers as well.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) index = ProcessorAvx2;
  if (index == ProcessorAvx2 && __builtin_cpu_supports("avx512f") && SavesAvx512State()) {
    index = ProcessorAvx512;
  }
#endif
  const char* cap = std::getenv(ProcessorCapVariable);
  if (cap != nullptr && std::strcmp(cap, "sse2") == 0 && index > ProcessorSse2) {
    index = ProcessorSse2;
  }
  if (cap != nullptr && std::strcmp(cap, "avx2") == 0 && index > ProcessorAvx2) {
    index = ProcessorAvx2;
  }
  return index;
}

// Set while the library is loaded, before any host can call into it.
const int32_t processorIndex = ChooseProcessorIndex();

}  // namespace

int32_t ProcessorIndex() {
  return processorIndex;
}
