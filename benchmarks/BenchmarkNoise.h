#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// `count` samples of uniform noise within +-amplitude, the same for the same seed, so that
// every run of a benchmark filters the same input.
inline std::vector<double> BenchmarkNoise(std::size_t count, double amplitude, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
  std::vector<double> samples(count);
  for (double& s : samples) s = uniform(random);
  return samples;
}
