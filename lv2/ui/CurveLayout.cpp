/*
 * Places the window's parts once, in the constructor, and converts between pixels and plot units.
 * The panel takes a fixed height at the bottom, the plot gets what remains above it, and the
 * panel's controls run left to right, each starting where the one before ends. The conversions
 * depend on the plot rectangle and highest frequency set there.
 */
#include "CurveLayout.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Logical pixels.
constexpr double LeftMargin = 52, RightMargin = 46, TopMargin = 10, AxisLabels = 20;
constexpr double PanelHeight = 30, ButtonWidth = 26, ButtonHeight = 22, ButtonGap = 3;
constexpr double OrderLabelWidth = 40, PhaseButtonWidth = 52;
constexpr double SliderGap = 6, MinimumSliderWidth = 64;

}  // namespace

CurveLayout::CurveLayout(double width, double height, double scale, int32_t sampleRate,
                         const std::vector<int32_t>& orders)
    : scale_(scale), highestHz_(sampleRate / 2.0), sampleRate_(sampleRate) {
  const double s = scale;
  panel_ = {0, height - PanelHeight * s, width, PanelHeight * s};
  // At least one pixel each way, because HzAt divides by the width.
  plot_ = {LeftMargin * s, TopMargin * s, std::max(1.0, width - (LeftMargin + RightMargin) * s),
           std::max(1.0, panel_.y - (TopMargin + AxisLabels) * s)};
  const double buttonY = panel_.y + (PanelHeight - ButtonHeight) / 2 * s;
  double x = plot_.x + OrderLabelWidth * s;
  for (std::size_t i = 0; i < orders.size(); ++i) {
    orderButtons_.push_back({x, buttonY, ButtonWidth * s, ButtonHeight * s});
    x += (ButtonWidth + ButtonGap) * s;
  }
  phaseButton_ = {x + 2 * ButtonGap * s, buttonY, PhaseButtonWidth * s, ButtonHeight * s};
  const double first = phaseButton_.x + phaseButton_.width + SliderGap * s;
  const double last = panel_.x + panel_.width - 8 * s;
  // With four orders at scale 1, a width of 600 leaves about 102 pixels per slider; a width of 320
  // leaves about 9, so there are none.
  const double sliderWidth = (last - first - 2 * SliderGap * s) / 3;
  if (sliderWidth >= MinimumSliderWidth * s) {
    for (int i = 0; i < 3; ++i) {
      sliders_.push_back(
          {first + i * (sliderWidth + SliderGap * s), buttonY, sliderWidth, ButtonHeight * s});
    }
  }
}

double CurveLayout::XOf(double hz) const {
  // The floor keeps the logarithm finite for zero or negative frequencies, which land far left of
  // the plot.
  const double t = std::log(std::max(hz, 1e-9) / LowestHz) / std::log(highestHz_ / LowestHz);
  return plot_.x + t * plot_.width;
}

double CurveLayout::HzAt(double x) const {
  const double t = (x - plot_.x) / plot_.width;
  return LowestHz * std::pow(highestHz_ / LowestHz, t);
}

double CurveLayout::YOf(double db, double topDb) const {
  return plot_.y + (topDb - db) / DbSpan * plot_.height;
}

double CurveLayout::YOfPhase(double degrees, double lowestDegrees) const {
  return plot_.y + degrees / std::min(lowestDegrees, -1.0) * plot_.height;
}

double CurveLayout::TopDbFor(double peakDb) {
  // A peak of 18 dB gives 24; one of 20 dB gives 36.
  return std::max(24.0, std::ceil((peakDb + 6.0) / 12.0) * 12.0);
}

}  // namespace ui
