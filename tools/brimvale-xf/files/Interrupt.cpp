#include "Interrupt.h"

#include <csignal>
#include <iterator>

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

constexpr int Caught[] = {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM};
struct sigaction previous[std::size(Caught)]{};
struct sigaction previousFileSize {};
}  // namespace

InterruptGuard::InterruptGuard() {
  received = 0;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a read waiting on a pipe returns
  for (std::size_t i = 0; i < std::size(Caught); ++i) {
    // A signal the shell set to be ignored (a job started in the background, nohup) stays
    // ignored.
    sigaction(Caught[i], nullptr, &previous[i]);
    if (previous[i].sa_handler != SIG_IGN) sigaction(Caught[i], &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &previousFileSize);
}

InterruptGuard::~InterruptGuard() {
  for (std::size_t i = 0; i < std::size(Caught); ++i) sigaction(Caught[i], &previous[i], nullptr);
  sigaction(SIGXFSZ, &previousFileSize, nullptr);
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
