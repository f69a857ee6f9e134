#pragma once

#include <cstdint>
#include <vector>

#include "host/PlugIn.h"

namespace reference {

// A pin as the reference sees it: the record's format, data and length.
struct Pin {
  uint32_t format = 0;
  const void* data = nullptr;  // null: not connected
  int32_t length = 0;
};

struct OutputPin {
  uint32_t format = 0;
  void* data = nullptr;
  int32_t length = 0;
};

struct Section {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// The signal path of one block and the property rules written out step by step, the plain
// way, as the oracle that the module's output and stored values must match to the bit. It
// shares no code with the module: design, conversions, the vector operations, the loop and
// the rules are transcribed here on their own.
class ReferenceFilter {
 public:
  // Parameters, coefficients, histories and block buffers of a running instance.
  static ReferenceFilter CopyOf(const PlugIn& plugin);
  // The host's SetProperty, by the property rules written out on their own: the values
  // stored, not the notices sent (the module's tests check those). A range request's
  // buffer gets the clamped ends written back, as the module writes them. Pin types are
  // no property of the reference.
  void SetProperty(int32_t id, void* value);

  // The host's SetSampleRate(rate, 1): a new rate designs the sections again at the next
  // processed sample.
  void SetSampleRate(int32_t rate);

  void Process(const Pin (&inputs)[4], const OutputPin& output);

  // False: a block of zeros runs through the filter like any other, as a continuous filter
  // would run it; the module itself skips it.
  bool skipSilence = true;

  int32_t sampleRate = 0;
  int32_t mute = 0, bypass = 0;
  double cutoffHz = 0, cutoffMinHz = 0, cutoffMaxHz = 0, lastCutoffHz = 0, lastQ = 0;
  double gainLinear = 0, gainDb = 0, gainMaxDb = 0, gainMinDb = 0;
  double q = 0, qMax = 0, qMin = 0, mix = 0, feedback = 0;
  int32_t order = 0;
  double lastOutput = 0, fullScale = 0, invFullScale = 0;
  std::vector<Section> sections;
  std::vector<double> work, cutoffMod, qMod, gainMod;

 private:
  void CopyParameters(const PlugIn& plugin);
  void CopySections(const PlugIn& plugin);
};

// The reference's design of all sections for one cutoff and Q.
void ReferenceDesign(std::vector<Section>& sections, int32_t sampleRate, double cutoff, double q);

}  // namespace reference
