// The interrupt guard: in a child process, one signal only raises the flag and a second
// before the program acted on the first ends it as the signal would (a program stuck
// inside a library could otherwise not be stopped but by SIGKILL); and the program itself,
// stopped by each of those signals or by the file size limit, leaves nothing behind.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "CommandLineFixture.h"
#include "Interrupt.h"
#include "SignalRig.h"

namespace {

using brimvale_test::CommandLine;
using brimvale_test::Noise;
using brimvale_test::Result;

struct Case {
  int signal;
  int count;
};

TEST(InterruptGuard, OneSignalRaisesTheFlagASecondEndsTheProgram) {
  for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM}) {
    for (const int count : {1, 2}) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        cli::InterruptGuard guard;
        for (int i = 0; i < count; ++i) std::raise(signal);
        _exit(cli::InterruptGuard::Interrupted() && cli::InterruptGuard::Signal() == signal ? 0
                                                                                            : 1);
      }
      int status = 0;
      ASSERT_EQ(child, waitpid(child, &status, 0));
      if (count == 1) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "signal " << signal << ": the flag should be up and the program running";
      } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "signal " << signal << " twice: the program should have ended by it";
      }
    }
  }
}

// A closed terminal (SIGHUP) or a user's signal stops a long run as Ctrl-C does: status
// 128 + the signal, an existing output as it was, no partial file.
TEST_F(CommandLine, EverySignalThatEndsTheProgramLeavesNoPartialOutput) {
  Write("long.wav", 1, 48000, Noise(48000 * 120, 0.5, 9));
  for (const int signal : {SIGHUP, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM}) {
    std::ofstream(Path("out.wav")) << "keep me";
    const std::string command = std::string("exec '") + BRIMVALE_CLI + "' apply '" +
                                Path("long.wav") + "' '" + Path("out.wav") +
                                "' --quiet --block 1 --set order=10 --cutoff-mod lfo:3 2>/dev/null";
    const pid_t child = brimvale_test::Spawn(command);
    ASSERT_GT(child, 0);
    usleep(150 * 1000);
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal << " killed the program";
    EXPECT_EQ(128 + signal, WEXITSTATUS(status));
    EXPECT_EQ("keep me", Slurp(Path("out.wav"))) << "signal " << signal;
    const std::vector<std::string> expected = {"long.wav", "out.wav"};
    EXPECT_EQ(expected, FolderEntries()) << "signal " << signal << " left a partial file";
  }
}

// Past the file size limit a write fails like any other: an output error, no partial file,
// where the limit's signal would have killed the program mid-file.
TEST_F(CommandLine, TheFileSizeLimitIsAFailedWriteNotACrash) {
  Write("in.wav", 2, 48000, Noise(2 * 48000 * 4, 0.5, 3), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  for (const std::string& command : {"apply " + Quoted("in.wav"), std::string("generate")}) {
    const Result result = Shell("ulimit -f 100; $BRIMVALE_XF " + command + " " + Quoted("out.wav") +
                                " -q" + (command == "generate" ? " --seconds 10" : ""));
    EXPECT_EQ(4, result.status) << command << ": " << result.err;
    EXPECT_NE(std::string::npos, result.err.find("File too large")) << result.err;
    EXPECT_EQ(std::vector<std::string>{"in.wav"}, FolderEntries()) << command;
  }
}

}  // namespace
