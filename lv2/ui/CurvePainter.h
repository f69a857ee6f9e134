#pragma once

#include <cairo.h>

#include "ControlValues.h"
#include "CurveLayout.h"
#include "ResponseProbe.h"

namespace ui {

struct Colour {
  double r, g, b;
};

// The colours the window draws with; the tests look for the curve and the marker by them.
namespace palette {
inline constexpr Colour Background{0.10, 0.11, 0.13};
inline constexpr Colour Grid{0.24, 0.26, 0.30};
inline constexpr Colour Text{0.78, 0.80, 0.84};
inline constexpr Colour Curve{0.96, 0.66, 0.18};
inline constexpr Colour Phase{0.45, 0.80, 0.45};
inline constexpr Colour CutoffMarker{0.25, 0.75, 0.98};
inline constexpr Colour Peak{0.98, 0.98, 0.98};
inline constexpr Colour Warning{0.95, 0.35, 0.30};
}  // namespace palette

// What one picture shows.
struct Scene {
  const CurveLayout& layout;
  const ControlValues& controls;
  const MeasuredResponse* response;  // null until the first measurement arrives
  const ModuleDefaults& defaults;
  bool dragging = false;
  bool showPhase = false;
};

// Draws the whole window: grid and axes, the magnitude curve (and the phase on request),
// the cutoff marker with its handle, the peak marker, the values while dragging, and the
// panel with the order buttons, the phase switch and the other settings.
void Paint(cairo_t* cr, const Scene& scene);

}  // namespace ui
