/*
 * Turns presses, motion and wheel steps into new control values. Press tests its targets in a
 * fixed order (order buttons, sliders, phase button, plot) and may start a drag of a slider or of
 * the plot's handle, which Motion follows until Release ends it. The values live in an array
 * shared with the owner, and changes to them go through Change. The layout is passed in with each
 * call, so hit tests follow the window's present size.
 */
#include "CurveInteraction.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

using namespace bridge;

// Two presses this close in time and space make a double-click.
constexpr uint64_t DoubleClickMs = 400;
constexpr double DoubleClickDistance = 6.0;  // logical pixels

// std::clamp needs its low end no higher than its high end, so a crossed range collapses onto
// high: with low 5 and high 2, the result is 2.
float Clamp(double value, float low, float high) {
  return static_cast<float>(std::clamp<double>(value, std::min(low, high), high));
}

}  // namespace

// The value is stored before write_ runs, because the callback may read the same controls. An
// equal value is not written again.
void CurveInteraction::Change(uint32_t port, float value) {
  if (controls_[port] == value) return;
  controls_[port] = value;
  write_(port, value);
}

bool CurveInteraction::Press(const CurveLayout& layout, double x, double y, uint64_t timeMs) {
  // The subtraction is unsigned, so a time earlier than the last press wraps to a huge gap and is
  // no double-click. The very first press fails on distance, as the last position starts at -1e9.
  const bool doubleClick =
      timeMs - lastPressMs_ <= DoubleClickMs &&
      std::hypot(x - lastPressX_, y - lastPressY_) <= DoubleClickDistance * layout.scale();
  lastPressMs_ = timeMs;
  lastPressX_ = x;
  lastPressY_ = y;
  for (std::size_t i = 0; i < layout.orderButtons().size(); ++i) {
    if (!layout.orderButtons()[i].Contains(x, y)) continue;
    Change(PortOrder,
           doubleClick ? defaults_.controls[PortOrder] : static_cast<float>(defaults_.orders[i]));
    return true;
  }
  if (const int slider = SliderAt(layout, x, y); slider >= 0) {
    const uint32_t port = SliderPorts[slider];
    if (doubleClick) {
      // Ends a drag that the first press of the pair may have left active; otherwise the next
      // motion would pull the slider off its default.
      slider_ = -1;
      Change(port, defaults_.controls[port]);
    } else {
      slider_ = slider;
      SetFromX(layout, slider, x);
    }
    return true;
  }
  if (layout.phaseButton().Contains(x, y)) {
    // The second press of a double-click is swallowed, so a quick pair toggles the phase once, not
    // on and off again.
    if (!doubleClick) showPhase_ = !showPhase_;
    return !doubleClick;
  }
  if (!layout.plot().Contains(x, y)) return false;
  if (doubleClick) {
    dragging_ = false;
    Change(PortCutoff, defaults_.controls[PortCutoff]);
    Change(PortQ, defaults_.controls[PortQ]);
    return true;
  }
  dragging_ = true;
  startX_ = x;
  startY_ = y;
  // From the value that sounds, which the range may hold inside what the port says.
  startCutoff_ = static_cast<float>(SoundingCutoff(controls_));
  startQ_ = static_cast<float>(SoundingQ(controls_));
  return true;
}

int CurveInteraction::SliderAt(const CurveLayout& layout, double x, double y) {
  for (std::size_t i = 0; i < layout.sliders().size(); ++i) {
    if (layout.sliders()[i].Contains(x, y)) return static_cast<int>(i);
  }
  return -1;
}

// The gain's travel is its range's; mix and feedback go over their ports' bounds.
float CurveInteraction::Minimum(int slider) const {
  return SliderPorts[slider] == PortGain ? controls_[PortGainMin]
                                         : defaults_.minimum[SliderPorts[slider]];
}
float CurveInteraction::Maximum(int slider) const {
  return SliderPorts[slider] == PortGain ? controls_[PortGainMax]
                                         : defaults_.maximum[SliderPorts[slider]];
}

void CurveInteraction::SetFromX(const CurveLayout& layout, int slider, double x) {
  const Rect& r = layout.sliders()[static_cast<std::size_t>(slider)];
  // Past either end the slider holds its limit. A press 25 pixels into a 100 pixel slider gives
  // 0.25, which over a range of -20 to 20 sets -10.
  const double share = std::clamp((x - r.x) / r.width, 0.0, 1.0);
  const float low = Minimum(slider), high = Maximum(slider);
  Change(SliderPorts[slider], Clamp(low + share * (high - low), low, high));
}

bool CurveInteraction::Motion(const CurveLayout& layout, double x, double y) {
  if (slider_ >= 0) {
    SetFromX(layout, slider_, x);
    return true;
  }
  if (!dragging_) return false;
  // Positions count from the start of the drag, not from the last motion, so pulling past a limit
  // and back returns to the same value.
  const double hz = layout.HzAt(layout.XOf(startCutoff_) + (x - startX_));
  const float qMin = controls_[PortQMin], qMax = controls_[PortQMax];
  // With a Q range of 0.5 to 8 the ratio is 16, so half the plot's height upwards multiplies Q by
  // 4. A range without a positive ratio above 1 has no logarithmic travel, and Q stays at its
  // start.
  const double q =
      qMin > 0 && qMax > qMin
          ? startQ_ * std::pow(double(qMax) / qMin, (startY_ - y) / layout.plot().height)
          : startQ_;
  Change(PortCutoff, Clamp(hz, controls_[PortCutoffMin], controls_[PortCutoffMax]));
  Change(PortQ, Clamp(q, qMin, qMax));
  return true;
}

bool CurveInteraction::Release() {
  const bool was = dragging_ || slider_ >= 0;
  dragging_ = false;
  slider_ = -1;
  return was;
}

void CurveInteraction::StepOrder(int steps) {
  const std::vector<int32_t>& orders = defaults_.orders;
  if (orders.empty()) return;
  // The accepted order nearest the port's value, then steps along the list.
  const auto nearest = std::min_element(orders.begin(), orders.end(), [&](int32_t a, int32_t b) {
    return std::abs(a - controls_[PortOrder]) < std::abs(b - controls_[PortOrder]);
  });
  // With orders 2, 4, 8 and a port value of 5, the nearest is 4; one step up gives 8, and further
  // steps stay there.
  const auto index = std::clamp<std::ptrdiff_t>(nearest - orders.begin() + steps, 0,
                                                static_cast<std::ptrdiff_t>(orders.size()) - 1);
  Change(PortOrder, static_cast<float>(orders[index]));
}

bool CurveInteraction::Scroll(const CurveLayout& layout, double x, double y, int steps) {
  if (const int slider = SliderAt(layout, x, y); slider >= 0) {
    const uint32_t port = SliderPorts[slider];
    const float low = Minimum(slider), high = Maximum(slider), before = controls_[port];
    // Compared afterwards with the value before, so a wheel step against the end of the travel
    // reports no change.
    Change(port, Clamp(before + steps * (high - low) / 24.0, low, high));
    return controls_[port] != before;
  }
  if (!layout.plot().Contains(x, y) && !layout.panel().Contains(x, y)) return false;
  const float before = controls_[PortOrder];
  StepOrder(steps);
  return controls_[PortOrder] != before;
}

}  // namespace ui
