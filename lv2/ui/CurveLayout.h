#pragma once

#include <cstdint>
#include <vector>

namespace ui {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool Contains(double px, double py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

// Where everything sits in a window of a given size, in device pixels, and the mapping
// between the plot's pixels and frequency, level and phase. Every length is a logical
// length times the scale factor, so that a high-density screen gets the same picture with
// more pixels rather than a smaller one.
class CurveLayout {
 public:
  static constexpr double LowestHz = 10.0;
  static constexpr int DefaultWidth = 600, DefaultHeight = 320;  // logical pixels
  static constexpr int MinimumWidth = 320, MinimumHeight = 180;
  static constexpr double DbSpan = 96.0;  // the level axis spans this many dB

  CurveLayout(double width, double height, double scale, int32_t sampleRate,
              const std::vector<int32_t>& orders);

  double scale() const { return scale_; }
  const Rect& plot() const { return plot_; }
  const Rect& panel() const { return panel_; }
  const Rect& phaseButton() const { return phaseButton_; }
  // One slider per SliderPorts entry, right of the phase button; none when the window is
  // too narrow for them (the panel then shows the values as text).
  const std::vector<Rect>& sliders() const { return sliders_; }
  // One button per order the module accepts, in the order given.
  const std::vector<Rect>& orderButtons() const { return orderButtons_; }
  double highestHz() const { return highestHz_; }
  int32_t sampleRate() const { return sampleRate_; }

  double XOf(double hz) const;
  double HzAt(double x) const;
  // The level axis runs from topDb down to topDb - DbSpan.
  double YOf(double db, double topDb) const;
  double YOfPhase(double degrees, double lowestDegrees) const;  // 0 at the top
  // The top of the level axis for a response whose highest point is peakDb: a multiple of
  // 12 dB at least 6 dB above it, and never below +24 dB.
  static double TopDbFor(double peakDb);

 private:
  double scale_;
  double highestHz_;
  int32_t sampleRate_;
  Rect plot_, panel_, phaseButton_;
  std::vector<Rect> orderButtons_;
  std::vector<Rect> sliders_;
};

}  // namespace ui
