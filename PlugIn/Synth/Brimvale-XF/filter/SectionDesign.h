#pragma once

#include <cstdint>

#include "Biquad.h"

// Designs n second-order sections of a resonant low-pass: the bilinear transform, with
// pre-warping, of the analog Butterworth low-pass of order 2n, one section per conjugate
// pole pair. Q scales the damping of every section by Q^(-1/n), so the sections' quality
// factors multiply up to Q: Q = 1 is plain Butterworth, and the cascade's gain at the
// cutoff is Q / sqrt(2) for any n.
//
// Writes all six fields of coefficients[0 .. n-1] and nothing else. sampleRate must be
// positive. A cutoff at or above half the sample rate, at or below 0 Hz, or NaN gives
// silent sections (all-zero numerators): a low-pass with nothing in its passband passes
// nothing. q <= 0 or NaN designs as q = 1. Allocates nothing, so it may run every sample.
void DesignSections(BiquadCoefficients* const* coefficients, int32_t n, int32_t sampleRate,
                    double cutoff, double q);
