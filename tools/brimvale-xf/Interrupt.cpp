#include "Interrupt.h"

#include <csignal>

namespace cli {

namespace {
volatile std::sig_atomic_t interrupted = 0;
void OnSignal(int) {
  interrupted = 1;
}
using Handler = void (*)(int);
Handler previousInt = SIG_DFL;
Handler previousTerm = SIG_DFL;
}  // namespace

InterruptGuard::InterruptGuard() {
  interrupted = 0;
  previousInt = std::signal(SIGINT, OnSignal);
  previousTerm = std::signal(SIGTERM, OnSignal);
}

InterruptGuard::~InterruptGuard() {
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
}

bool InterruptGuard::Interrupted() {
  return interrupted != 0;
}

}  // namespace cli
