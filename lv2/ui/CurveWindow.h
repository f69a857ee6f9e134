#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>

#include "ControlValues.h"
#include "CurveInteraction.h"
#include "ResponseWorker.h"

// Kept out of this header: the X11 headers define macros (None, Status, ...) that break
// other headers included after them.
struct _XDisplay;

namespace ui {

using XWindow = unsigned long;  // an X11 window id (XID)

// The plugin's window: a plain X11 child of the host's window, drawn with cairo, fed with
// measurements by a ResponseWorker. It has its own display connection and does all its X11
// work in Idle(), on the host's UI thread; nothing in it waits for a measurement.
class CurveWindow {
 public:
  // parent: the host's window to embed in. scale: device pixels per logical pixel, or 0 for
  // the display's own (Xft.dpi / 96); held within 1 to 4.
  CurveWindow(XWindow parent, double scale, std::shared_ptr<const ResponseProbe> probe,
              CurveInteraction::Write write);
  ~CurveWindow();
  CurveWindow(const CurveWindow&) = delete;
  CurveWindow& operator=(const CurveWindow&) = delete;

  XWindow window() const { return window_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // A control port's value from the host.
  void SetControl(uint32_t port, float value);
  // Handles pending X11 events, takes a finished measurement, redraws what changed.
  void Idle();

 private:
  CurveLayout Layout() const;
  void Changed();  // the controls moved: measure again and redraw
  void Draw();

  _XDisplay* display_ = nullptr;
  XWindow window_ = 0;
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0, height_ = 0;
  double scale_;
  std::shared_ptr<const ResponseProbe> probe_;
  ModuleDefaults defaults_;
  ControlValues controls_;
  std::unique_ptr<CurveInteraction> interaction_;
  std::unique_ptr<ResponseWorker> worker_;
  std::shared_ptr<const MeasuredResponse> response_;
  bool dirty_ = true;
  bool gone_ = false;  // the window was destroyed with the host's: nothing more to draw
};

}  // namespace ui
