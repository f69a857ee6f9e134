#include "Interrupt.h"

#include <csignal>

namespace cli {

namespace {
volatile std::sig_atomic_t received = 0;
void OnSignal(int number) {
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
