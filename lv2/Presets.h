#pragma once

#include "PortTable.h"

// The presets the bundle ships, once for the plugins without CV inputs and once for those with
// them (each family's presets name only the ports its plugins have). Each sets the ports it
// names and gives every other control port but `enabled` its default, so that loading one
// leaves nothing of the previous settings.
namespace bridge {

struct PresetValue {
  Port port;
  float value;
};

struct Preset {
  const char* id;  // the last part of the preset's URI
  const char* label;
  PresetValue values[6];
  int count;
  bool cv;  // sets ports only the plugins with CV inputs have
};

inline constexpr Preset Presets[] = {
    {"gentle",
     "Gentle 12 dB/oct at 1 kHz",
     {{PortOrder, 2}, {PortCutoff, 1000}, {PortQ, 1}},
     3,
     false},
    {"steep",
     "Steep 60 dB/oct at 250 Hz",
     {{PortOrder, 10}, {PortCutoff, 250}, {PortQ, 1}},
     3,
     false},
    {"resonant",
     "Resonant 24 dB/oct at 800 Hz",
     {{PortOrder, 4}, {PortCutoff, 800}, {PortQ, 8}},
     3,
     false},
    {"cv-sweep",
     "CutOff Osc sweeps 100 Hz to 4 kHz",
     {{PortCutoffCvOn, 1}, {PortCutoffMin, 100}, {PortCutoffMax, 4000}, {PortQ, 4}},
     4,
     true},
    {"half-dry", "Half dry at 600 Hz", {{PortCutoff, 600}, {PortMix, 1}}, 2, false},
};

// A preset's URI is the family's prefix and its id.
struct PresetFamily {
  const char* uriPrefix;
  bool cv;  // for the variants with CV inputs
};
inline constexpr PresetFamily PresetFamilies[] = {{"urn:brimvale:xf:filter:preset:", false},
                                                  {"urn:brimvale:xf:lowpass:preset:", true}};

}  // namespace bridge
