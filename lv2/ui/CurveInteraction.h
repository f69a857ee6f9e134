#pragma once

#include <cstdint>
#include <functional>

#include "ControlValues.h"
#include "CurveLayout.h"
#include "ResponseProbe.h"

namespace ui {

// What the pointer does to the controls, apart from any window system: a drag on the plot
// moves the cutoff with x (on the plot's log axis) and Q with y (up raises it, the plot's
// height spans the Q range, logarithmically), both from where they were when the drag
// began and within the range ports; the wheel steps the order; the order buttons choose
// one; a double-click restores the module's default (cutoff and Q on the plot, the order
// on the buttons). A press on one of the panel's sliders (gain, mix, feedback) sets its
// value from the position across it, linearly over the port's bounds (the gain's range
// ports for the gain), and a drag moves it; the wheel over a slider steps it by a 24th of
// its travel; a double-click restores its default. Every change is written through `write`
// (the plugin's control port) and into the controls, so the window shows it at once.
class CurveInteraction {
 public:
  using Write = std::function<void(uint32_t port, float value)>;

  CurveInteraction(ControlValues& controls, const ModuleDefaults& defaults, Write write)
      : controls_(controls), defaults_(defaults), write_(std::move(write)) {}

  // Positions in device pixels, times in milliseconds. Returns whether anything drawn
  // changed.
  bool Press(const CurveLayout& layout, double x, double y, uint64_t timeMs);
  bool Motion(const CurveLayout& layout, double x, double y);
  bool Release();
  bool Scroll(const CurveLayout& layout, double x, double y, int steps);  // +1 away from user

  bool dragging() const { return dragging_; }
  // While a drag holds cutoff and Q, values the host sends for them (echoes of earlier
  // writes, automation) are not taken, so that the handle stays under the pointer.
  bool Holds(uint32_t port) const {
    if (slider_ >= 0) return port == SliderPorts[slider_];
    return dragging_ && (port == bridge::PortCutoff || port == bridge::PortQ);
  }
  bool showPhase() const { return showPhase_; }

 private:
  void Change(uint32_t port, float value);
  void StepOrder(int steps);
  // The slider under the point, or -1.
  static int SliderAt(const CurveLayout& layout, double x, double y);
  float Minimum(int slider) const;
  float Maximum(int slider) const;
  void SetFromX(const CurveLayout& layout, int slider, double x);

  ControlValues& controls_;
  const ModuleDefaults& defaults_;
  Write write_;
  bool dragging_ = false;
  int slider_ = -1;  // the slider being dragged
  bool showPhase_ = false;
  double startX_ = 0, startY_ = 0;
  float startCutoff_ = 0, startQ_ = 0;
  uint64_t lastPressMs_ = 0;
  double lastPressX_ = -1e9, lastPressY_ = -1e9;
};

}  // namespace ui
