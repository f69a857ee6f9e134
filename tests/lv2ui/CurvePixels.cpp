/*
 * Turns a drawn response window back into numbers and judges them, so a test can tell a right
 * picture from a wrong one. ReadCurve scans the image into a CurveReading and CheckCurve tests
 * that reading without touching pixels again. Both must be given the same layout and cutoff,
 * because the reading holds plot columns and CheckCurve finds them again through the layout.
 * CountColour stands apart and shares only the colour match.
 */
#include "CurvePixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace uitest {

namespace {

// Matches by distance in 0 to 255 RGB space, so slightly blended shades still count. The top byte
// is ignored, as RGB24 leaves it undefined.
bool Near(uint32_t pixel, ui::Colour colour) {
  const double r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
  return std::hypot(r - 255 * colour.r, g - 255 * colour.g, b - 255 * colour.b) < 40;
}

int Column(const ui::CurveLayout& layout, double hz) {
  return static_cast<int>(std::round(layout.XOf(hz)));
}

uint32_t Pixel(cairo_surface_t* image, int x, int y) {
  // The stride is in bytes, so the row is found before the cast to 32-bit pixels. Nothing is
  // bounds-checked here.
  const unsigned char* row =
      cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

}  // namespace

int CountColour(cairo_surface_t* image, const ui::Rect& area, ui::Colour colour) {
  cairo_surface_flush(image);
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  int count = 0;
  for (int y = std::max(0, int(area.y)); y < std::min<int>(height, area.y + area.height); ++y) {
    for (int x = std::max(0, int(area.x)); x < std::min<int>(width, area.x + area.width); ++x)
      count += Near(Pixel(image, x, y), colour);
  }
  return count;
}

CurveReading ReadCurve(cairo_surface_t* image, const ui::CurveLayout& layout, double cutoffHz) {
  cairo_surface_flush(image);
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  const auto pixel = [&](int x, int y) { return Pixel(image, x, y); };
  const ui::Rect& plot = layout.plot();
  const int top = std::max(0, static_cast<int>(plot.y));
  const int bottom = std::min(height, static_cast<int>(plot.y + plot.height));
  CurveReading reading;
  const int marker = Column(layout, cutoffHz);
  // A marker column outside the image leaves the coverage at 0, which CheckCurve reports.
  if (marker >= 0 && marker < width) {
    int count = 0;
    for (int y = top; y < bottom; ++y) count += Near(pixel(marker, y), ui::palette::CutoffMarker);
    reading.markerCoverage = double(count) / std::max(1, bottom - top);
  }
  for (int x = static_cast<int>(plot.x); x < std::min<int>(width, plot.x + plot.width); ++x) {
    int found = -1;
    for (int y = top; y < bottom && found < 0; ++y) {
      if (Near(pixel(x, y), ui::palette::Curve)) found = y;
    }
    // Every column gets an entry, found or not, so index 0 stays the plot's first column.
    reading.curveTop.push_back(found);
  }
  return reading;
}

std::vector<std::string> CheckCurve(const CurveReading& reading, const ui::CurveLayout& layout,
                                    double cutoffHz) {
  std::vector<std::string> faults;
  if (reading.markerCoverage < 0.6) {
    faults.push_back("cutoff marker covers " + std::to_string(reading.markerCoverage) +
                     " of its column");
  }
  const int origin = static_cast<int>(layout.plot().x);
  const auto top = [&](double hz) {
    const std::size_t i = std::clamp<long>(Column(layout, hz) - origin, 0,
                                           static_cast<long>(reading.curveTop.size()) - 1);
    return reading.curveTop.empty() ? -1 : reading.curveTop[i];
  };
  // The passband, well below the cutoff.
  int lowest = -1, highest = 1 << 30;
  // Rows grow downwards, so the lowest point has the largest y. A cutoff of 440 samples 20 to 110
  // Hz; at 80 or below nothing is sampled and lowest stays -1, which skips the flatness and depth
  // checks.
  for (double hz = 20; hz < cutoffHz / 4; hz *= 1.1) {
    const int y = top(hz);
    if (y < 0) {
      faults.push_back("no curve at " + std::to_string(hz) + " Hz");
      break;
    }
    lowest = std::max(lowest, y);
    highest = std::min(highest, y);
  }
  if (lowest >= 0 && lowest - highest > 4) faults.push_back("the passband is not flat");
  // Falling off above the cutoff, until it leaves the plot at the bottom.
  int previous = top(cutoffHz * 1.5);
  if (previous < 0) faults.push_back("no curve just above the cutoff");
  bool leftPlot = false;
  for (double hz = cutoffHz * 1.5; hz < layout.highestHz() && previous >= 0; hz *= 1.05) {
    const int y = top(hz);
    if (y < 0) {
      leftPlot = true;
      break;
    }
    if (y < previous - 1) {
      faults.push_back("the curve rises at " + std::to_string(hz) + " Hz");
      break;
    }
    // Keeping the deepest row stops small rises adding up: after 100, row 99 passes but 98 fails.
    previous = std::max(previous, y);
  }
  if (!leftPlot && lowest >= 0 && previous - lowest < layout.plot().height / 4)
    faults.push_back("the curve does not fall far below the passband");
  return faults;
}

}  // namespace uitest
