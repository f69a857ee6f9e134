#pragma once

#include <cstdint>

namespace hostkit {

// Watches the global allocation functions (operator new and delete in all their plain,
// array, sized and nothrow forms) on the calling thread while armed. Linking the trap
// replaces those functions for the whole program, including the modules it loads, since
// a module binds operator new at load time to the program's definition.
//
// One trap at a time per thread; counts stay readable after Disarm.
class AllocationTrap {
 public:
  // failAt: the failAt-th allocation after arming throws std::bad_alloc (nothrow forms
  // return null); 0 never fails.
  explicit AllocationTrap(uint64_t failAt = 0);
  ~AllocationTrap();
  AllocationTrap(const AllocationTrap&) = delete;
  AllocationTrap& operator=(const AllocationTrap&) = delete;

  void Disarm();
  uint64_t allocations() const;  // attempts, including the one made to fail
  uint64_t frees() const;        // non-null pointers released
  uint64_t failures() const;
};

}  // namespace hostkit
