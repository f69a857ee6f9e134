/*
 * Runs the plugin's X11 window on a display connection of its own, inside the parent it is given.
 * The constructor creates the window, its cairo surface and the worker that measures responses.
 * SetControl brings values in from the host and the interaction's callback those from the pointer;
 * both end in Changed, which requests a measurement and marks the picture stale. Each Idle call
 * drains the waiting events, takes a finished measurement and draws at most once.
 */
#include "CurveWindow.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "CurvePainter.h"

namespace ui {

namespace {

// The X display's own density (Xft.dpi / 96), 1 when it does not say.
double DisplayScale(Display* display) {
  const char* resources = XResourceManagerString(display);
  if (resources == nullptr) return 1.0;
  XrmInitialize();
  XrmDatabase database = XrmGetStringDatabase(resources);
  double scale = 1.0;
  char* type = nullptr;
  XrmValue value;
  // The value points into the database, so it has to be read before the database is destroyed. A
  // setting of 144 gives a scale of 1.5.
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
    const double dpi = std::atof(value.addr);
    if (dpi > 0) scale = dpi / 96.0;
  }
  XrmDestroyDatabase(database);
  return scale;
}

// Xlib's error handler is the process's, and the default one ends the process. While the
// window takes itself down, errors on its own display (its window is already gone when
// the host destroyed the window it was embedded in) are passed over; every other display's
// go to the handler that was there before.
_XDisplay* quietDisplay = nullptr;
XErrorHandler hostHandler = nullptr;

int QuietForOwnDisplay(Display* display, XErrorEvent* error) {
  if (display == quietDisplay) return 0;
  return hostHandler != nullptr ? hostHandler(display, error) : 0;
}

}  // namespace

// defaults_ is read through the member probe_, as the parameter has been moved from by then.
// Members initialise in the order of their declaration, so probe_ must be declared before
// defaults_.
CurveWindow::CurveWindow(XWindow parent, double scale, std::shared_ptr<const ResponseProbe> probe,
                         CurveInteraction::Write write)
    : scale_(scale), probe_(std::move(probe)), defaults_(probe_->Defaults()) {
  controls_ = defaults_.controls;
  // The interaction keeps references to controls_ and defaults_, so both must outlive it. Its
  // callback reaches worker_, which is created last; that works because it runs only on pointer
  // events, handled in Idle.
  interaction_ = std::make_unique<CurveInteraction>(
      controls_, defaults_, [this, write = std::move(write)](uint32_t port, float value) {
        write(port, value);
        Changed();
      });
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) throw std::runtime_error("cannot open the X display");
  // A scale of zero or less means that none was given, and the display's own is used. Either is
  // held between 1 and 4.
  scale_ = std::clamp(scale_ > 0 ? scale_ : DisplayScale(display_), 1.0, 4.0);
  width_ = static_cast<int>(std::lround(CurveLayout::DefaultWidth * scale_));
  height_ = static_cast<int>(std::lround(CurveLayout::DefaultHeight * scale_));
  const int screen = DefaultScreen(display_);
  window_ = XCreateSimpleWindow(display_, parent, 0, 0, width_, height_, 0,
                                BlackPixel(display_, screen), BlackPixel(display_, screen));
  // Motion is reported only while button 1 is down, and the structure mask brings the resize and
  // destroy events that Idle handles.
  XSelectInput(
      display_, window_,
      ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask);
  // The host's embedding reads the natural and the smallest size from these hints.
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = PBaseSize | PMinSize;
  hints->base_width = width_;
  hints->base_height = height_;
  hints->min_width = static_cast<int>(std::lround(CurveLayout::MinimumWidth * scale_));
  hints->min_height = static_cast<int>(std::lround(CurveLayout::MinimumHeight * scale_));
  XSetWMNormalHints(display_, window_, hints);
  XFree(hints);
  XStoreName(display_, window_, "Brimvale-XF");
  XClassHint classHint{const_cast<char*>("brimvale-xf-ui"), const_cast<char*>("Brimvale-XF")};
  XSetClassHint(display_, window_, &classHint);
  surface_ = cairo_xlib_surface_create(display_, window_, DefaultVisual(display_, screen), width_,
                                       height_);
  XMapRaised(display_, window_);
  XFlush(display_);
  worker_ = std::make_unique<ResponseWorker>(probe_);
  // Measures the default settings at once, so a curve can appear before any control changes.
  worker_->Request(controls_);
}

CurveWindow::~CurveWindow() {
  worker_.reset();
  if (display_ == nullptr) return;
  quietDisplay = display_;
  hostHandler = XSetErrorHandler(QuietForOwnDisplay);
  // The surface draws through the window and the connection, so it goes before both.
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  if (!gone_) XDestroyWindow(display_, window_);
  // Errors come back asynchronously. Waiting here for the server makes them arrive while the quiet
  // handler is still installed.
  XSync(display_, False);
  XSetErrorHandler(hostHandler);
  quietDisplay = nullptr;
  XCloseDisplay(display_);
}

CurveLayout CurveWindow::Layout() const {
  return CurveLayout(width_, height_, scale_, probe_->sampleRate(), defaults_.orders);
}

// The port is checked against the table's size first, since the later tests index by it. A value
// for a held port is dropped, not kept for later, and nothing is written back to the host.
void CurveWindow::SetControl(uint32_t port, float value) {
  if (port >= bridge::PortCount || bridge::PortTable[port].kind != bridge::PortKind::Control ||
      controls_[port] == value || interaction_->Holds(port))
    return;
  controls_[port] = value;
  Changed();
}

void CurveWindow::Changed() {
  worker_->Request(controls_);
  dirty_ = true;
}

void CurveWindow::Idle() {
  bool moved = false;
  double motionX = 0, motionY = 0;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    // Computed anew for each event, as a resize earlier in the same batch moves the hit areas.
    const CurveLayout layout = Layout();
    switch (event.type) {
      case Expose:
        dirty_ = true;
        break;
      case DestroyNotify:
        if (event.xdestroywindow.window == window_) gone_ = true;
        break;
      case ConfigureNotify:
        if (event.xconfigure.width != width_ || event.xconfigure.height != height_) {
          width_ = event.xconfigure.width;
          height_ = event.xconfigure.height;
          cairo_xlib_surface_set_size(surface_, width_, height_);
          dirty_ = true;
        }
        break;
      case ButtonPress: {
        const XButtonEvent& b = event.xbutton;
        if (b.button == Button1) {
          // The |= operator does not short-circuit, so the press is handled even when a redraw is
          // already due.
          dirty_ |= interaction_->Press(layout, b.x, b.y, b.time);
        } else if (b.button == Button4 || b.button == Button5) {
          dirty_ |= interaction_->Scroll(layout, b.x, b.y, b.button == Button4 ? 1 : -1);
        }
        break;
      }
      case ButtonRelease:
        if (event.xbutton.button == Button1) dirty_ |= interaction_->Release();
        break;
      case MotionNotify:
        // Only the last position of a burst counts.
        moved = true;
        motionX = event.xmotion.x;
        motionY = event.xmotion.y;
        break;
      default:
        break;
    }
  }
  if (moved) dirty_ |= interaction_->Motion(Layout(), motionX, motionY);
  // Until a new result is taken, the previous curve stays on show with the current control values.
  if (auto result = worker_->Take()) {
    response_ = std::move(result->response);
    dirty_ = true;
  }
  // Drawing to a destroyed window would raise an X error.
  if (dirty_ && !gone_) Draw();
}

void CurveWindow::Draw() {
  dirty_ = false;
  const CurveLayout layout = Layout();
  cairo_t* cr = cairo_create(surface_);
  // Drawn whole off screen and shown at once, so a redraw never flickers.
  cairo_push_group(cr);
  Paint(cr, Scene{layout, controls_, response_.get(), defaults_, interaction_->dragging(),
                  interaction_->showPhase()});
  cairo_pop_group_to_source(cr);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
  // Sends the buffered requests now; otherwise they could wait in the client until a later Xlib
  // call.
  XFlush(display_);
}

}  // namespace ui
