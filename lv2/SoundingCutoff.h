#pragma once

#include <algorithm>

#include "ModuleLink.h"

// The highest cutoff the plugin hands the module at a sample rate. The module is silent for
// a cutoff at or above half the rate (there is no low-pass there to design), so the port's
// top, 20 kHz, would silence every rate below 40 kHz, and 15 kHz at 22.05 kHz and 44.1 kHz
// alike. The cutoff, and both ends of its range (which CV sweeps), are held at 0.45 times
// the rate instead: 19.8 kHz at 44.1 kHz, just under the port's top, and at every rate far
// enough below half of it that the design's pre-warped frequency (tan(0.45 pi) = 6.3) stays
// clear of its pole there, where a small change of cutoff would move the response most.
// Above 44.4 kHz the port's whole travel sounds as set. The bridge applies it to every
// setting it reads and the window to the response and cutoff it shows.
namespace bridge {

inline constexpr double HighestCutoffShare = 0.45;

inline double HighestSoundingCutoff(double sampleRate) {
  return HighestCutoffShare * sampleRate;
}

// The settings with the cutoff and its range held at or below the highest sounding cutoff.
inline Settings Sounding(Settings settings, double sampleRate) {
  const float highest = static_cast<float>(HighestSoundingCutoff(sampleRate));
  for (Port port : {PortCutoff, PortCutoffMin, PortCutoffMax}) {
    // A NaN stays as it is, for the module's own rule.
    float& value = settings.value[port];
    if (value > highest) value = highest;
  }
  return settings;
}

}  // namespace bridge
