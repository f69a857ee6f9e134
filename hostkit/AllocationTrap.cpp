/*
 * Replaces the program's global new and delete with malloc and free plus per-thread counting. The
 * operators forward to three helpers, which share one thread-local record with the trap. The trap
 * object itself holds no data, so its accessors report the thread that calls them.
 */
#include "AllocationTrap.h"

#include <cstdlib>
#include <new>

namespace hostkit {

namespace {

struct TrapState {
  bool armed = false;
  uint64_t failAt = 0;
  uint64_t allocations = 0;
  uint64_t frees = 0;
  uint64_t failures = 0;
};

// Plain data in thread-local storage: reading it never allocates.
thread_local TrapState state;

void* Allocate(std::size_t size) {
  if (state.armed) {
    ++state.allocations;
    // Counted before comparing, so the first allocation is 1 and a failAt of 0 never matches. With
    // failAt 3, two allocations succeed, the third throws and the fourth succeeds again.
    if (state.allocations == state.failAt) {
      ++state.failures;
      throw std::bad_alloc();
    }
  }
  // malloc(0) may return null, which the next line would take for exhaustion.
  void* pointer = std::malloc(size != 0 ? size : 1);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

void* AllocateNoThrow(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void Release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  // Blocks allocated before arming count too, so frees can exceed allocations.
  if (state.armed) ++state.frees;
  std::free(pointer);
}

}  // namespace

AllocationTrap::AllocationTrap(uint64_t failAt) {
  // Clears what an earlier trap on this thread counted; arming comes last, once failAt is set.
  state = TrapState{};
  state.failAt = failAt;
  state.armed = true;
}

AllocationTrap::~AllocationTrap() {
  Disarm();
}

void AllocationTrap::Disarm() {
  state.armed = false;
}
uint64_t AllocationTrap::allocations() const {
  return state.allocations;
}
uint64_t AllocationTrap::frees() const {
  return state.frees;
}
uint64_t AllocationTrap::failures() const {
  return state.failures;
}

}  // namespace hostkit

void* operator new(std::size_t size) {
  return hostkit::Allocate(size);
}
void* operator new[](std::size_t size) {
  return hostkit::Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return hostkit::AllocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return hostkit::AllocateNoThrow(size);
}
void operator delete(void* pointer) noexcept {
  hostkit::Release(pointer);
}
void operator delete[](void* pointer) noexcept {
  hostkit::Release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
  hostkit::Release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  hostkit::Release(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  hostkit::Release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  hostkit::Release(pointer);
}
