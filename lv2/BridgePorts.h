#pragma once

#include <cstdint>

// The bridge's LV2 ports, in index order; the Turtle description is generated from the
// same list, so the two cannot disagree.
namespace bridge {

enum Port : uint32_t {
  PortInput,
  PortOutput,
  PortCutoffCv,
  PortQCv,
  PortGainCv,
  PortCutoff,
  PortQ,
  PortGain,
  PortOrder,
  PortMix,
  PortFeedback,
  PortMute,
  PortEnabled,  // the host's own bypass switch: 0 bypasses
  PortCutoffMin,
  PortCutoffMax,
  PortQMin,
  PortQMax,
  PortGainMin,
  PortGainMax,
  PortCutoffCvOn,
  PortQCvOn,
  PortGainCvOn,
  PortCount
};

inline constexpr char PluginUri[] = "urn:brimvale:xf:lowpass";

// Block length when the host does not say how long its blocks are.
inline constexpr uint32_t DefaultBlockLength = 4096;

}  // namespace bridge
