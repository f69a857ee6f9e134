#pragma once

#include <string>

#include "ResponseAnalysis.h"

namespace cli {

// Draws the magnitude response in dB over a logarithmic frequency axis into a PNG or SVG
// file (chosen by the extension), with the cutoff marked and the title given.
void PlotResponse(const Response& response, double cutoffHz, const std::string& title,
                  const std::string& path);

}  // namespace cli
