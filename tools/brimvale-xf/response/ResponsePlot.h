#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "FrequencyResponse.h"
#include "ResponseAxis.h"

namespace cli {

// Draws three panels over one logarithmic frequency axis, ticked at the marked
// frequencies (20, 50, 100 … 20k): magnitude in dB, phase in degrees and group delay in
// milliseconds, with the -3 dB point and the peak (when there is one) marked and their
// values written out. Only bins above the computation's floor are drawn. The magnitude
// axis spans magnitudeRange when it is given, else ChooseMagnitudeAxis's default; the
// curve is clipped to it. Writes a PNG or an SVG, chosen by path's extension (checked by
// PlotDevice), into out, which the plotting library closes.
void PlotResponse(const response::FrequencyResponse& response, const std::string& title,
                  const std::string& path, const std::optional<DbRange>& magnitudeRange,
                  std::FILE* out);

// The plotting library's device for a file name: PNG through cairo, SVG through the
// library's own driver (which writes text as text, so that it can be searched and
// restyled); null for any other extension.
inline const char* PlotDevice(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  return extension == ".png" ? "pngcairo" : extension == ".svg" ? "svg" : nullptr;
}

}  // namespace cli
