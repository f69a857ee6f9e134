#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "SignalRig.h"

namespace conformance {

struct MatrixCase {
  int32_t sampleRate;
  int32_t block;
  uint32_t format;
};

inline void PrintTo(const MatrixCase& c, std::ostream* out) {
  *out << c.sampleRate << " Hz, block " << c.block << ", format 0x" << std::hex << c.format
       << std::dec;
}

// Rates (1 and 2 Hz, where every cutoff lies at or above half the rate) × block sizes × the
// four sample formats.
std::vector<MatrixCase> MatrixCases();

// Ten blocks of noise through one instance; every block checked against the reference, and
// for finite input within the registered limits, finite output.
void RunMatrixCase(const MatrixCase& c, void (*around)(bool) = nullptr);

// A long session of random block lengths (a fifth of them 1, now and then 0) and random
// property changes of every property, values inside and outside their limits, with
// feedback times Q kept below 1 so that the loop stays stable and its output finite.
void RunRandomSession(uint32_t seed, int blocks, void (*around)(bool) = nullptr);

// Start, stop and restart at new block lengths, a pin type change while running, and an
// instance destroyed while running.
void RunLifecycle(void (*around)(bool) = nullptr);

}  // namespace conformance
