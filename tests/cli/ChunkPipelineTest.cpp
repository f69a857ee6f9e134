// The read-ahead and write-behind of apply: the same samples as one thread gives, failures
// in the order one thread meets them, and nothing left running.

#include "ChunkPipeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CommandLineFixture.h"
#include "SignalRig.h"

namespace {

using brimvale_test::CommandLine;
using brimvale_test::Noise;
using brimvale_test::Result;

struct Chunk {
  int index = -1;
};

// Where a stage fails: the chunk's index, or -1 for never.
struct Failures {
  int fill = -1, work = -1, drain = -1;
};

// Runs 12 chunks through RunChunks: what was drained, in order, and what was thrown.
std::pair<std::vector<int>, std::string> RunTwelve(bool threaded, Failures fail,
                                                   std::size_t inFlight) {
  std::vector<Chunk> chunks(threaded ? inFlight : 1);
  int next = 0;
  std::vector<int> drained;
  std::string thrown;
  try {
    cli::RunChunks(
        chunks, threaded,
        [&](Chunk& chunk) {
          if (next == fail.fill) throw std::runtime_error("fill " + std::to_string(next));
          chunk.index = next++;
          return chunk.index < 12;
        },
        [&](Chunk& chunk) {
          if (chunk.index == fail.work)
            throw std::runtime_error("work " + std::to_string(chunk.index));
        },
        [&](Chunk& chunk) {
          if (chunk.index == fail.drain) {
            throw std::runtime_error("drain " + std::to_string(chunk.index));
          }
          drained.push_back(chunk.index);
        },
        [] {});
  } catch (const std::runtime_error& error) {
    thrown = error.what();
  }
  return {drained, thrown};
}

// Every chunk in order, and each combination of failures ends as one thread ends it: with
// what fails first in the order fill 0, work 0, drain 0, fill 1, ..., having drained
// exactly the chunks before it.
TEST(ChunkPipeline, FailsAsOneThreadWouldWhateverFailsWhere) {
  const Failures cases[] = {
      {},          {5, -1, -1}, {-1, 5, -1},  {-1, -1, 5},  {5, 4, -1},
      {5, -1, 4},  {-1, 5, 4},  {4, -1, 4},   {4, 4, 4},    {0, -1, -1},
      {-1, 0, -1}, {-1, -1, 0}, {-1, -1, 11}, {12, -1, -1}, {3, 9, 1},
  };
  const auto sequential = RunTwelve(false, {}, 1);
  std::vector<int> all(12);
  for (int i = 0; i < 12; ++i) all[i] = i;
  ASSERT_EQ(all, sequential.first);
  for (const Failures& c : cases) {
    const auto expected = RunTwelve(false, c, 1);
    for (const std::size_t inFlight : {2u, 4u}) {
      for (int repeat = 0; repeat < 20; ++repeat) {
        const auto got = RunTwelve(true, c, inFlight);
        ASSERT_EQ(expected, got) << "fill " << c.fill << ", work " << c.work << ", drain "
                                 << c.drain << ", " << inFlight << " in flight";
      }
    }
  }
}

// An interruption seen by the poll, while the reader and the writer are busy, ends the run
// at once: it is what comes out, and every thread has ended by then.
TEST(ChunkPipeline, AnInterruptionEndsItAtOnce) {
  std::vector<Chunk> chunks(4);
  std::atomic<int> filled = 0, drained = 0;
  int polls = 0;
  struct Stop {};
  EXPECT_THROW(cli::RunChunks(
                   chunks, true,
                   [&](Chunk&) {
                     ++filled;
                     return true;  // a stream without end
                   },
                   [](Chunk&) {}, [&](Chunk&) { ++drained; },
                   [&] {
                     if (++polls == 20) throw Stop{};
                   }),
               Stop);
  const int atEnd = filled + drained;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(atEnd, filled + drained) << "a thread went on after the run ended";
  EXPECT_LE(drained.load(), 10);
}

// Through the program: a file into a file (read ahead, written behind) gives the same
// samples as a file into a pipe (one thread), over many chunks, with dither, a modulation
// file and an oscillator, for mono and for 6 channels (fewer chunks in flight).
TEST_F(CommandLine, ThreadedAndPlainRunsGiveTheSameSamples) {
  for (const int channels : {1, 6}) {
    Write("in.wav", channels, 48000, Noise(channels * 48000 * 12, 0.7, 40 + channels));
    Write("mod.wav", 1, 48000, Noise(48000 * 12, 1.0, 50));
    const std::string options = " -q --out-type pcm16 --cutoff-mod " + Quoted("mod.wav") +
                                " --q-mod lfo:3:triangle --set cutoff-range=300:5000";
    const Result file = Run("apply " + Quoted("in.wav") + " " + Quoted("file.wav") + options);
    ASSERT_EQ(0, file.status) << file.err;
    const Result pipe = Shell("$BRIMVALE_XF apply " + Quoted("in.wav") + " - --type wav" + options +
                              " | cat > " + Quoted("pipe.wav"));
    ASSERT_EQ(0, pipe.status) << pipe.err;
    const auto threaded = ReadShorts("file.wav");
    EXPECT_EQ(static_cast<std::size_t>(channels) * 48000 * 12, threaded.size());
    EXPECT_TRUE(threaded == ReadShorts("pipe.wav")) << channels << " channels";
  }
}

}  // namespace
