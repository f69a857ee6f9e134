#include "ProcessorIndex.h"

#include <cstdlib>
#include <cstring>

namespace {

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
#endif
  const char* cap = std::getenv(ProcessorCapVariable);
  if (cap != nullptr && std::strcmp(cap, "sse2") == 0 && index > ProcessorSse2) {
    index = ProcessorSse2;
  }
  return index;
}

// Set while the library is loaded, before any host can call into it.
const int32_t processorIndex = ChooseProcessorIndex();

}  // namespace

int32_t ProcessorIndex() {
  return processorIndex;
}
