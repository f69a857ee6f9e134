#pragma once

namespace cli {

// While alive, the signals that would end the program without a core (SIGHUP from a closed
// terminal or a dropped connection, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM) only raise a
// flag that long loops poll, so that they can stop cleanly and remove what they had begun to
// write. Blocking reads return early (the handler does not restart them). A second signal
// before the first was acted on ends the program at once, as the signal would without the
// guard. SIGXFSZ is ignored meanwhile, so that a write past the file size limit fails
// (EFBIG) as any other failed write does, rather than killing the program mid-file.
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
