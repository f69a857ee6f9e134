/*
 * Replaces the C allocator and the pthread mutex calls with versions that add to a per-thread
 * tally and then forward to glibc. Arm notes the thread's page faults and sets its flag; the
 * replacements count only while that flag is set, and Disarm clears it and adds the faults since
 * Arm. The tally is thread-local, so the results have to be read on the thread that was armed.
 */
#include "RealtimeTrap.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>

#include <cstddef>

// glibc's own entry points, which the interposed functions forward to.
extern "C" {
// dlsym may itself allocate, so looking malloc up through it could re-enter malloc before the
// pointer is known; these names need no lookup.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace hostkit {

namespace {

struct Counts {
  bool armed = false;
  uint64_t allocations = 0;
  uint64_t frees = 0;
  uint64_t locks = 0;
  uint64_t pageFaults = 0;
  uint64_t faultsAtArm = 0;
};

thread_local Counts counts;

using MutexFunction = int (*)(pthread_mutex_t*);

// Found once, before any trap is armed.
struct MutexFunctions {
  MutexFunction lock = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  MutexFunction trylock =
      reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
  MutexFunction unlock = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_unlock"));
};

const MutexFunctions& Mutexes() {
  // A function static, so that a mutex call made before resolvedAtStart is initialised still finds
  // the pointers filled in.
  static const MutexFunctions functions;
  return functions;
}

[[maybe_unused]] const MutexFunctions& resolvedAtStart = Mutexes();

// Minor and major page faults of the calling thread so far.
uint64_t ThreadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<uint64_t>(usage.ru_minflt) + static_cast<uint64_t>(usage.ru_majflt);
}

void CountAllocation() {
  if (counts.armed) ++counts.allocations;
}

}  // namespace

void RealtimeTrap::Arm() {
  counts.faultsAtArm = ThreadPageFaults();
  counts.armed = true;
}
void RealtimeTrap::Disarm() {
  // A second Disarm must add nothing, or the faults since the same Arm would count twice. Armed at
  // 100 faults and disarmed at 103 adds 3; a later pair at 110 and 111 brings the total to 4.
  if (!counts.armed) return;
  counts.armed = false;
  counts.pageFaults += ThreadPageFaults() - counts.faultsAtArm;
}
uint64_t RealtimeTrap::allocations() {
  return counts.allocations;
}
uint64_t RealtimeTrap::frees() {
  return counts.frees;
}
uint64_t RealtimeTrap::locks() {
  return counts.locks;
}
uint64_t RealtimeTrap::pageFaults() {
  return counts.pageFaults;
}
void RealtimeTrap::Reset() {
  // The flag and faultsAtArm stay as they are, so after a Reset while armed, Disarm still adds the
  // faults since Arm.
  counts.allocations = 0;
  counts.frees = 0;
  counts.locks = 0;
  counts.pageFaults = 0;
}

}  // namespace hostkit

extern "C" {

void* malloc(std::size_t size) {
  hostkit::CountAllocation();
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  hostkit::CountAllocation();
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) {
  // One call adds one allocation and no free, even when the block moves.
  hostkit::CountAllocation();
  return __libc_realloc(pointer, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  hostkit::CountAllocation();
  return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  hostkit::CountAllocation();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  hostkit::CountAllocation();
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr) return 12;  // ENOMEM
  *out = pointer;
  return 0;
}

void free(void* pointer) {
  if (pointer != nullptr && hostkit::counts.armed) ++hostkit::counts.frees;
  __libc_free(pointer);
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  if (hostkit::counts.armed) ++hostkit::counts.locks;
  return hostkit::Mutexes().lock(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) {
  if (hostkit::counts.armed) ++hostkit::counts.locks;
  return hostkit::Mutexes().trylock(mutex);
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  // Unlocking counts as a lock operation too: a lock, a failed trylock and an unlock make 3.
  if (hostkit::counts.armed) ++hostkit::counts.locks;
  return hostkit::Mutexes().unlock(mutex);
}
}
