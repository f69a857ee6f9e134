#pragma once

#include <cstdint>

// The process-wide processor index by which the signal path's dispatch tables choose an
// implementation. Every entry gives the same bits; a higher index only runs faster on a
// processor that has the instructions. The index is chosen once, while the library is
// loaded, and only read after that.
constexpr int32_t ProcessorPortable = 0;  // the plain C++ code
constexpr int32_t ProcessorSse2 = 1;      // SSE2, the baseline of x86-64 and of the 32-bit build
constexpr int32_t ProcessorAvx2 = 2;      // AVX2 (never FMA), found by a runtime check
// AVX-512 Foundation (never FMA), found by a runtime check that includes the operating
// system's saving of the 512-bit and mask registers.
constexpr int32_t ProcessorAvx512 = 3;
constexpr int32_t ProcessorEntryCount = 7;

// The environment variable that caps the index, read at load: "sse2" keeps the module off
// AVX2 and AVX-512 code on a processor that has it, "avx2" off AVX-512 code (for the tests
// that run every entry, and for comparing timings); anything else leaves the processor's
// own index. The index never drops below what the build itself requires (SSE2 in every x86
// build made here).
inline constexpr const char* ProcessorCapVariable = "BRIMVALE_XF_PROCESSOR";

int32_t ProcessorIndex();
