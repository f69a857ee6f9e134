#pragma once

#include <cstdint>

namespace hostkit {

// Counts, on the calling thread while armed, every call of the C allocator (malloc, calloc,
// realloc, free, the aligned forms; operator new and delete end there too) and of the
// mutex operations, and the thread's page faults (getrusage) between Arm and Disarm. Linking it
// interposes those functions for the whole program, modules included, so it cannot share a program
// with a sanitizer that intercepts them itself.
class RealtimeTrap {
 public:
  static void Arm();
  static void Disarm();
  static uint64_t allocations();
  static uint64_t frees();
  static uint64_t locks();
  // Minor and major: memory touched for the first time, or paged out, while armed.
  static uint64_t pageFaults();
  static void Reset();
};

}  // namespace hostkit
