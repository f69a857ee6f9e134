#pragma once

namespace cli {

// While alive, SIGINT and SIGTERM only raise a flag that long loops poll, so that they can
// stop cleanly and remove what they had begun to write. Blocking reads return early
// (the handler does not restart them). A second signal before the first was acted on ends
// the program at once, as the signal would without the guard.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  static bool Interrupted();
  // The signal that arrived, 0 if none.
  static int Signal();
};

// Thrown where a loop saw the flag; main turns it into status 128 + the signal.
struct Interruption {};

// Throws Interruption once a signal arrived.
void StopIfInterrupted();

}  // namespace cli
