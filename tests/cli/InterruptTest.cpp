// The interrupt guard in a child process: one signal only raises the flag, a second before
// the program acted on the first ends it as the signal would (a program stuck inside a
// library could otherwise not be stopped but by SIGKILL).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "Interrupt.h"

namespace {

struct Case {
  int signal;
  int count;
};

TEST(InterruptGuard, OneSignalRaisesTheFlagASecondEndsTheProgram) {
  for (const Case c : {Case{SIGINT, 1}, Case{SIGTERM, 1}, Case{SIGINT, 2}, Case{SIGTERM, 2}}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      cli::InterruptGuard guard;
      for (int i = 0; i < c.count; ++i) std::raise(c.signal);
      _exit(cli::InterruptGuard::Interrupted() && cli::InterruptGuard::Signal() == c.signal ? 0
                                                                                            : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    if (c.count == 1) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "signal " << c.signal << ": the flag should be up and the program running";
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
          << "signal " << c.signal << " twice: the program should have ended by it";
    }
  }
}

}  // namespace
