#include "CurveInteraction.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

using namespace bridge;

// Two presses this close in time and space make a double-click.
constexpr uint64_t DoubleClickMs = 400;
constexpr double DoubleClickDistance = 6.0;  // logical pixels

float Clamp(double value, float low, float high) {
  return static_cast<float>(std::clamp<double>(value, std::min(low, high), high));
}

}  // namespace

void CurveInteraction::Change(uint32_t port, float value) {
  if (controls_[port] == value) return;
  controls_[port] = value;
  write_(port, value);
}

bool CurveInteraction::Press(const CurveLayout& layout, double x, double y, uint64_t timeMs) {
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
  if (layout.phaseButton().Contains(x, y)) {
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

bool CurveInteraction::Motion(const CurveLayout& layout, double x, double y) {
  if (!dragging_) return false;
  const double hz = layout.HzAt(layout.XOf(startCutoff_) + (x - startX_));
  const float qMin = controls_[PortQMin], qMax = controls_[PortQMax];
  const double q =
      qMin > 0 && qMax > qMin
          ? startQ_ * std::pow(double(qMax) / qMin, (startY_ - y) / layout.plot().height)
          : startQ_;
  Change(PortCutoff, Clamp(hz, controls_[PortCutoffMin], controls_[PortCutoffMax]));
  Change(PortQ, Clamp(q, qMin, qMax));
  return true;
}

bool CurveInteraction::Release() {
  const bool was = dragging_;
  dragging_ = false;
  return was;
}

void CurveInteraction::StepOrder(int steps) {
  const std::vector<int32_t>& orders = defaults_.orders;
  if (orders.empty()) return;
  // The accepted order nearest the port's value, then steps along the list.
  const auto nearest = std::min_element(orders.begin(), orders.end(), [&](int32_t a, int32_t b) {
    return std::abs(a - controls_[PortOrder]) < std::abs(b - controls_[PortOrder]);
  });
  const auto index = std::clamp<std::ptrdiff_t>(nearest - orders.begin() + steps, 0,
                                                static_cast<std::ptrdiff_t>(orders.size()) - 1);
  Change(PortOrder, static_cast<float>(orders[index]));
}

bool CurveInteraction::Scroll(const CurveLayout& layout, double x, double y, int steps) {
  if (!layout.plot().Contains(x, y) && !layout.panel().Contains(x, y)) return false;
  const float before = controls_[PortOrder];
  StepOrder(steps);
  return controls_[PortOrder] != before;
}

}  // namespace ui
