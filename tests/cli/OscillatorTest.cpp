// The command line's oscillators against the formula they stand for, far into a long file:
// the sine's rotation must not drift from the phase of the sample index.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Oscillator.h"

namespace {

TEST(Oscillator, TheSineStaysOnThePhaseOfItsSampleIndexThroughALongFile) {
  constexpr int32_t rate = 48000;
  constexpr double hz = 7.3, depth = 0.8;
  cli::Oscillator oscillator(hz, cli::Shape::Sine, depth, rate);
  cli::ModulationSource* sine = &oscillator;
  std::vector<double> chunk(131072);
  const std::size_t chunks = 800;  // about 36 minutes at 48 kHz
  double worst[2] = {};            // in the first chunk and in the last
  for (std::size_t c = 0; c < chunks; ++c) {
    sine->Read(chunk.data(), chunk.size());
    if (c != 0 && c != chunks - 1) continue;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      const double position = static_cast<double>(c * chunk.size() + i);
      const double phase = std::fmod(position * (hz / rate), 1.0);
      const double expected = depth * std::sin(2.0 * std::numbers::pi * phase);
      double& w = worst[c == 0 ? 0 : 1];
      w = std::max(w, std::fabs(chunk[i] - expected));
    }
  }
  EXPECT_LT(worst[0], 1e-13);
  // Half an hour in, the phase of the index itself is known to some 1e-12 of a cycle.
  EXPECT_LT(worst[1], 1e-10);
}

// Read in pieces of any length (shorter than a stretch or a group of lanes, and across
// both), the sine is the same formula, to the same precision.
TEST(Oscillator, TheSineIsTheSameWhateverThePiecesItIsReadIn) {
  constexpr int32_t rate = 44100;
  constexpr double hz = 440.0, depth = 1.0;
  cli::Oscillator oscillator(hz, cli::Shape::Sine, depth, rate);
  const std::size_t pieces[] = {1, 3, 2, 1021, 4099, 5, 1024, 7, 2047, 1};
  std::size_t position = 0;
  double worst = 0.0;
  for (const std::size_t piece : pieces) {
    std::vector<double> out(piece, 9.0);
    oscillator.Read(out.data(), piece);
    for (std::size_t i = 0; i < piece; ++i, ++position) {
      const double phase = std::fmod(static_cast<double>(position) * (hz / rate), 1.0);
      worst = std::max(worst, std::fabs(out[i] - depth * std::sin(2.0 * std::numbers::pi * phase)));
    }
  }
  EXPECT_LT(worst, 1e-13);
}

}  // namespace
