#pragma once

#include <cstdint>

// A parameter the host sets within limits it may move itself: the value in force and its
// two limits, in the parameter's own unit.
struct ParameterRange {
  double value;
  double minimum;
  double maximum;
};

// Every value the properties set and the signal path reads: the instance holds one, the
// block reads it (and writes back what the control pins leave in force), and the property
// table names each property's field in it by a member pointer.
struct FilterParameters {
  int32_t mute;           // nonzero: silence
  int32_t bypass;         // nonzero: pass the input through
  ParameterRange cutoff;  // Hz
  ParameterRange q;
  ParameterRange gain;  // dB
  double gainLinear;    // 10^(gain.value / 20), kept in step with it
  double mix;           // 0 to 1, dry amount added to the filtered signal
  double feedback;      // 0 to 1, output fed back to the input
  int32_t order;        // even, 2 to 10
};
