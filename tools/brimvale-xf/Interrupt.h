#pragma once

namespace cli {

// While alive, SIGINT and SIGTERM only raise a flag that long loops poll, so that they can
// stop cleanly and remove what they had begun to write.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  static bool Interrupted();
};

}  // namespace cli
