/*
 * Calls the caller's filter once for each impulse amplitude, each time over its own zeroed block,
 * and returns the two blocks as the pair.
 */
#include "ImpulseResponse.h"

#include <stdexcept>

namespace response {

namespace {

std::vector<double> Run(const BlockRun& run, int32_t length, double amplitude) {
  std::vector<double> block(static_cast<std::size_t>(length), 0.0);
  block[0] = amplitude;
  run(block);
  // The callback gets the vector itself, so it could have resized it.
  if (block.size() != static_cast<std::size_t>(length)) {
    throw std::invalid_argument("an impulse response must keep the impulse's length");
  }
  return block;
}

}  // namespace

ImpulsePair MeasureImpulses(const BlockRun& run, int32_t length) {
  if (length < 4) throw std::invalid_argument("an impulse response needs 4 samples or more");
  return {Run(run, length, 1.0), Run(run, length, CheckAmplitude)};
}

}  // namespace response
