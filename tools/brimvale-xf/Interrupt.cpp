#include "Interrupt.h"

#include <csignal>

namespace cli {

namespace {
volatile std::sig_atomic_t received = 0;
void OnSignal(int number) {
  if (received != 0) {
    // A second signal while the first is still unanswered: the program is stuck where it
    // does not look (inside a library), so the signal ends it as it would without the
    // guard. A file it was writing is left under its partial name, which the next run
    // that writes into the same folder removes.
    std::signal(number, SIG_DFL);
    std::raise(number);
    return;
  }
  received = number;
}
struct sigaction previousInt {};
struct sigaction previousTerm {};
}  // namespace

InterruptGuard::InterruptGuard() {
  received = 0;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a read waiting on a pipe returns
  // A signal the shell set to be ignored (a job started in the background) stays ignored.
  sigaction(SIGINT, nullptr, &previousInt);
  sigaction(SIGTERM, nullptr, &previousTerm);
  if (previousInt.sa_handler != SIG_IGN) sigaction(SIGINT, &action, nullptr);
  if (previousTerm.sa_handler != SIG_IGN) sigaction(SIGTERM, &action, nullptr);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
}

bool InterruptGuard::Interrupted() {
  return received != 0;
}

int InterruptGuard::Signal() {
  return received;
}

void StopIfInterrupted() {
  if (received != 0) throw Interruption{};
}

}  // namespace cli
