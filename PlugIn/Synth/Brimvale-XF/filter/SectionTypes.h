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

// Where a TapRowsOf keeps its rows, whatever its capacity: section k's b0 of samples
// 0 .. capacity - 1 from fields[0] + k * capacity on, then b1, b2, a1 and a2 likewise.
struct TapRowsRef {
  double* fields[5];
  int32_t capacity;

  double* Field(int32_t f, int32_t k) const { return fields[f] + k * capacity; }
  void Put(int32_t sample, const SectionTaps* row, int32_t sections) const {
    for (int32_t k = 0; k < sections; ++k) {
      const double values[5] = {row[k].b0, row[k].b1, row[k].b2, row[k].a1, row[k].a2};
      for (int32_t f = 0; f < 5; ++f) Field(f, k)[sample] = values[f];
    }
  }
};

// A row of taps per sample, for up to Capacity samples, kept field by field so that vector
// lanes write several samples' taps at once: sample i's taps of section k are b0[k][i] and
// so on.
template <int32_t N>
struct alignas(32) TapRowsOf {
  static constexpr int32_t Capacity = N;
  double b0[MaxSections][Capacity];
  double b1[MaxSections][Capacity];
  double b2[MaxSections][Capacity];
  double a1[MaxSections][Capacity];
  double a2[MaxSections][Capacity];

  TapRowsRef Ref() { return {{&b0[0][0], &b1[0][0], &b2[0][0], &a1[0][0], &a2[0][0]}, N}; }
  SectionTaps At(int32_t sample, int32_t k) const {
    return {b0[k][sample], b1[k][sample], b2[k][sample], a1[k][sample], a2[k][sample]};
  }
  // The taps of sections 0 .. sections - 1 for one sample, from or to a row.
  void Put(int32_t sample, const SectionTaps* row, int32_t sections) {
    Ref().Put(sample, row, sections);
  }
  void Get(int32_t sample, SectionTaps* row, int32_t sections) const {
    for (int32_t k = 0; k < sections; ++k) row[k] = At(sample, k);
  }
};

// The instance's rows: a chunk of 64 samples, 12.8 KB on the stack of a block.
using TapRows = TapRowsOf<64>;
