#pragma once

#include <cstdint>

// The types the section design, the cascade and the instance share: a section's
// coefficients and history as the instance keeps them, and the taps the design writes and
// the cascade reads.

// The longest cascade; the highest filter order is twice this.
constexpr int32_t MaxSections = 5;

// One second-order section: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
// a0 is always 1 and never read; it is kept so the record has the host-visible six fields.
// A new record passes its input unchanged.
struct BiquadCoefficients {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a0 = 1.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

// A section's history: x1, x2 its last two inputs and y1, y2 its last two outputs, the
// first of each pair the more recent.
struct BiquadState {
  double x1 = 0.0;
  double x2 = 0.0;
  double y1 = 0.0;
  double y2 = 0.0;
};

// The five coefficients the loop reads, for one section.
struct SectionTaps {
  double b0, b1, b2, a1, a2;
};

// A row of taps per sample, for up to Capacity samples, kept field by field so that vector
// lanes write several samples' taps at once: sample i's taps of section k are b0[k][i] and
// so on.
struct alignas(32) TapRows {
  static constexpr int32_t Capacity = 64;
  double b0[MaxSections][Capacity];
  double b1[MaxSections][Capacity];
  double b2[MaxSections][Capacity];
  double a1[MaxSections][Capacity];
  double a2[MaxSections][Capacity];

  SectionTaps At(int32_t sample, int32_t k) const {
    return {b0[k][sample], b1[k][sample], b2[k][sample], a1[k][sample], a2[k][sample]};
  }
  // The taps of sections 0 .. sections - 1 for one sample, from or to a row.
  void Put(int32_t sample, const SectionTaps* row, int32_t sections) {
    for (int32_t k = 0; k < sections; ++k) {
      b0[k][sample] = row[k].b0;
      b1[k][sample] = row[k].b1;
      b2[k][sample] = row[k].b2;
      a1[k][sample] = row[k].a1;
      a2[k][sample] = row[k].a2;
    }
  }
  void Get(int32_t sample, SectionTaps* row, int32_t sections) const {
    for (int32_t k = 0; k < sections; ++k) row[k] = At(sample, k);
  }
};
