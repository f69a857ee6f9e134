#pragma once

#include <algorithm>
#include <array>

#include "PortTable.h"

namespace ui {

// The plugin's control values as the window last heard or wrote them, indexed by port
// (audio and CV entries unused).
using ControlValues = std::array<float, bridge::PortCount>;

// A value as the module keeps it: inside the range that its two range ports set.
inline double Sounding(const ControlValues& c, bridge::Port value, bridge::Port low,
                       bridge::Port high) {
  return std::clamp<double>(c[value], std::min(c[low], c[high]), c[high]);
}
inline double SoundingCutoff(const ControlValues& c) {
  return Sounding(c, bridge::PortCutoff, bridge::PortCutoffMin, bridge::PortCutoffMax);
}
inline double SoundingQ(const ControlValues& c) {
  return Sounding(c, bridge::PortQ, bridge::PortQMin, bridge::PortQMax);
}

// The settings the panel's sliders set, left to right.
inline constexpr bridge::Port SliderPorts[3] = {bridge::PortGain, bridge::PortMix,
                                                bridge::PortFeedback};

}  // namespace ui
