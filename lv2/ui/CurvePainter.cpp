/*
 * Draws one picture of the window from a Scene, keeping no state between calls. Paint first
 * derives the level and phase scales from the measured response, then hands the same scales to the
 * grid, the curves and the markers so that they line up, and draws the panel last. The helpers
 * draw with the context's current font, and Label also with its current colour, so both must be
 * set before they are called. Without a response the grid, cutoff marker and panel are still
 * drawn.
 */
#include "CurvePainter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "SoundingCutoff.h"

namespace ui {

namespace {

using namespace bridge;

void SetColour(cairo_t* cr, Colour c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Precision falls as the number grows: 440 gives "440 Hz", 1234 gives "1.23 kHz" and 12345 gives
// "12.3 kHz".
std::string HzText(double hz) {
  char text[32];
  if (hz >= 1000.0) {
    std::snprintf(text, sizeof text, "%.*f kHz", hz >= 10000.0 ? 1 : 2, hz / 1000.0);
  } else {
    std::snprintf(text, sizeof text, "%.0f Hz", hz);
  }
  return text;
}

// Text with its left edge at x (or its right edge, or centred) and its middle at y.
enum class Align { Left, Centre, Right };
void Label(cairo_t* cr, const std::string& text, double x, double y, Align align) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  const double left = align == Align::Left    ? x
                      : align == Align::Right ? x - extents.x_advance
                                              : x - extents.x_advance / 2;
  // Cairo places text by its baseline, and y_bearing is negative for ink above it. With y 100, a
  // bearing of -8 and a height of 8, the baseline goes to 104 and the ink spans 96 to 104.
  cairo_move_to(cr, left, y - extents.y_bearing - extents.height / 2);
  cairo_show_text(cr, text.c_str());
}

// A label on a dark box, kept inside the plot, with its left edge at x (Align::Left) or its
// right edge (Align::Right), and its top at y.
void Badge(cairo_t* cr, const CurveLayout& layout, const std::string& text, double x, double y,
           Align align, Colour colour) {
  const double s = layout.scale();
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  const Rect& plot = layout.plot();
  const double width = extents.x_advance + 8 * s, height = 16 * s;
  const double wanted = align == Align::Right ? x - width : x;
  const double left = std::clamp(wanted, plot.x + 2 * s, plot.x + plot.width - width - 2 * s);
  // The box is moved, not cut, when it would cross the plot's edge. Markers relies on this: it
  // passes the plot's bottom as the top, and the box ends up just above it.
  const double top = std::clamp(y, plot.y + 2 * s, plot.y + plot.height - height - 2 * s);
  SetColour(cr, palette::Background, 0.85);
  cairo_rectangle(cr, left, top, width, height);
  cairo_fill(cr);
  SetColour(cr, colour);
  Label(cr, text, left + 4 * s, top + height / 2, Align::Left);
}

void Button(cairo_t* cr, const CurveLayout& layout, const Rect& r, const std::string& text,
            bool on) {
  const double s = layout.scale();
  // Cairo centres a stroke on its path, so the inset of half a line width keeps the whole frame
  // inside r. The fill preserves the path, which the stroke then uses again.
  cairo_rectangle(cr, r.x + 0.5 * s, r.y + 0.5 * s, r.width - s, r.height - s);
  SetColour(cr, on ? palette::CutoffMarker : palette::Grid, on ? 0.9 : 1.0);
  cairo_fill_preserve(cr);
  SetColour(cr, palette::Grid);
  cairo_set_line_width(cr, s);
  cairo_stroke(cr);
  SetColour(cr, on ? palette::Background : palette::Text);
  Label(cr, text, r.x + r.width / 2, r.y + r.height / 2, Align::Centre);
}

void Grid(cairo_t* cr, const Scene& scene, double topDb, double lowestDegrees) {
  const CurveLayout& layout = scene.layout;
  const Rect& plot = layout.plot();
  const double s = layout.scale();
  cairo_set_line_width(cr, s);
  SetColour(cr, palette::Grid);
  // Lines fall at 1, 2 and 5 times each power of ten. With a highest frequency of 24000 the last
  // decade gives 10k and 20k, and 50k is skipped.
  for (double decade = 10; decade < layout.highestHz(); decade *= 10) {
    for (double step : {1.0, 2.0, 5.0}) {
      const double hz = decade * step;
      if (hz < CurveLayout::LowestHz || hz > layout.highestHz()) continue;
      // Cairo's pixel centres lie at half coordinates, so at scale 1 the line fills a single
      // column instead of being blurred over two.
      const double x = std::round(layout.XOf(hz)) + 0.5;
      cairo_move_to(cr, x, plot.y);
      cairo_line_to(cr, x, plot.y + plot.height);
      cairo_stroke(cr);
      // The lowest frequency, at the plot's left edge, gets a line but no label.
      if (hz > CurveLayout::LowestHz) {
        SetColour(cr, palette::Text);
        Label(cr, hz >= 1000 ? std::to_string(int(hz / 1000)) + "k" : std::to_string(int(hz)), x,
              plot.y + plot.height + 10 * s, Align::Centre);
        // Label draws in the current colour, so the grid's has to be put back before the next
        // line.
        SetColour(cr, palette::Grid);
      }
    }
  }
  // From a top of 24 this runs down to -72. The values are whole multiples of 12, which a double
  // holds exactly, so the test for 0 below is reliable; the format alone would print "+0 dB".
  for (double db = topDb; db >= topDb - CurveLayout::DbSpan; db -= 12) {
    const double y = std::round(layout.YOf(db, topDb)) + 0.5;
    cairo_move_to(cr, plot.x, y);
    cairo_line_to(cr, plot.x + plot.width, y);
    cairo_stroke(cr);
    SetColour(cr, palette::Text);
    char text[16];
    std::snprintf(text, sizeof text, "%+.0f dB", db);
    Label(cr, db == 0 ? "0 dB" : text, plot.x - 4 * s, y, Align::Right);
    SetColour(cr, palette::Grid);
  }
  if (scene.showPhase) {
    SetColour(cr, palette::Phase);
    // The lowest value is a multiple of 180, so the last label sits exactly at the plot's foot:
    // for -540 the labels are 0, -180, -360 and -540.
    for (double degrees = 0; degrees >= lowestDegrees; degrees -= 180) {
      Label(cr, std::to_string(int(degrees)) + "\xc2\xb0", plot.x + plot.width + 4 * s,
            layout.YOfPhase(degrees, lowestDegrees), Align::Left);
    }
  }
}

// One point per device pixel column, from the lowest frequency on the plot to the highest;
// where it leaves the plot it is cut by the clip rather than drawn along the edge, and where
// the value is not known (NaN: below the computation's floor) it is not drawn at all.
template <typename Value>
void Trace(cairo_t* cr, const CurveLayout& layout, Value value) {
  const Rect& plot = layout.plot();
  const double margin = 10 * layout.scale();
  // Tells whether the path has a point to continue from. After a gap the next known value starts a
  // new piece, so no line bridges the unknown stretch.
  bool drawing = false;
  for (double x = plot.x; x <= plot.x + plot.width; x += 1.0) {
    const double v = value(layout.HzAt(x));
    if (std::isnan(v)) {
      drawing = false;
      continue;
    }
    // The limit lies outside the clip by more than the line's width, so a value off the scale
    // leaves the plot without a visible edge line, and an infinite one still gives cairo a finite
    // coordinate.
    const double y = std::clamp(v, plot.y - margin, plot.y + plot.height + margin);
    drawing ? cairo_line_to(cr, x, y) : cairo_move_to(cr, x, y);
    drawing = true;
  }
}

// Needs a response; Paint calls it only when there is one. Trace merely builds a path, and each
// stroke uses it up, so the two curves do not mix. The phase goes first so that the magnitude lies
// on top, and the save and restore keep the clip from cutting off the markers and panel drawn
// later.
void Curves(cairo_t* cr, const Scene& scene, double topDb, double lowestDegrees) {
  const CurveLayout& layout = scene.layout;
  const MeasuredResponse& response = *scene.response;
  const Rect& plot = layout.plot();
  const double s = layout.scale();
  cairo_save(cr);
  cairo_rectangle(cr, plot.x, plot.y, plot.width, plot.height);
  cairo_clip(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  if (scene.showPhase) {
    Trace(cr, layout,
          [&](double hz) { return layout.YOfPhase(response.PhaseAt(hz), lowestDegrees); });
    SetColour(cr, palette::Phase);
    cairo_set_line_width(cr, 1.5 * s);
    cairo_stroke(cr);
  }
  Trace(cr, layout, [&](double hz) { return layout.YOf(response.MagnitudeAt(hz), topDb); });
  SetColour(cr, palette::Curve);
  cairo_set_line_width(cr, 2 * s);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Markers(cairo_t* cr, const Scene& scene, double topDb) {
  const CurveLayout& layout = scene.layout;
  const Rect& plot = layout.plot();
  const double s = layout.scale();
  // The cutoff the plugin runs: within its range, and below half the rate.
  const double cutoff =
      std::min(SoundingCutoff(scene.controls), bridge::HighestSoundingCutoff(layout.sampleRate()));
  const double q = SoundingQ(scene.controls);
  const double x = std::round(layout.XOf(cutoff)) + 0.5;
  SetColour(cr, palette::CutoffMarker);
  cairo_set_line_width(cr, s);
  cairo_move_to(cr, x, plot.y);
  cairo_line_to(cr, x, plot.y + plot.height);
  cairo_stroke(cr);
  char text[64];
  std::snprintf(text, sizeof text, "%s  Q %.2f", HzText(cutoff).c_str(), q);
  if (scene.response != nullptr) {
    const MeasuredResponse& response = *scene.response;
    // On the curve, or at the foot of the marker where the curve is not known.
    const double level = response.MagnitudeAt(cutoff);
    // The NaN test has to come first, as std::clamp would pass a NaN through to the arc. A known
    // level off the scale puts the handle on the plot's edge.
    const double y = std::isnan(level)
                         ? plot.y + plot.height
                         : std::clamp(layout.YOf(level, topDb), plot.y, plot.y + plot.height);
    cairo_arc(cr, x, y, (scene.dragging ? 7 : 5) * s, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    if (const auto& peak = response.spectrum.peak) {
      const double px = std::clamp(layout.XOf(peak->hz), plot.x, plot.x + plot.width);
      const double py = layout.YOf(peak->db, topDb);
      SetColour(cr, palette::Peak);
      // A triangle pointing down, its tip 3 logical pixels above the peak and its base 8 higher,
      // so the curve's top stays visible.
      cairo_move_to(cr, px, py - 3 * s);
      cairo_line_to(cr, px - 5 * s, py - 11 * s);
      cairo_line_to(cr, px + 5 * s, py - 11 * s);
      cairo_close_path(cr);
      cairo_fill(cr);
      char label[64];
      std::snprintf(label, sizeof label, "peak %+.1f dB at %s", peak->db, HzText(peak->hz).c_str());
      Badge(cr, layout, label, px + 8 * s, py - 24 * s, Align::Left, palette::Peak);
    }
    // While dragging the values go beside the handle, otherwise at the foot of the marker;
    // on its left, where a low-pass curve never is.
    if (scene.dragging) {
      Badge(cr, layout, text, x - 12 * s, y + 10 * s, Align::Right, palette::CutoffMarker);
      // Leaves before the badge at the foot, so the values appear once.
      return;
    }
  }
  Badge(cr, layout, text, x - 4 * s, plot.y + plot.height, Align::Right, palette::CutoffMarker);
}

// A horizontal slider: its frame, filled from the left to `share` of its width, and its
// label over it.
void Slider(cairo_t* cr, const CurveLayout& layout, const Rect& r, const std::string& label,
            double share) {
  const double s = layout.scale();
  SetColour(cr, palette::Grid);
  cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, palette::CutoffMarker.r * 0.55, palette::CutoffMarker.g * 0.55,
                       palette::CutoffMarker.b * 0.55);
  // The share can fall outside 0 to 1, since mix and feedback arrive here as the port holds them;
  // the clamp keeps the fill inside the frame.
  cairo_rectangle(cr, r.x, r.y, r.width * std::clamp(share, 0.0, 1.0), r.height);
  cairo_fill(cr);
  SetColour(cr, palette::Text);
  cairo_set_line_width(cr, s);
  cairo_rectangle(cr, r.x + 0.5 * s, r.y + 0.5 * s, r.width - s, r.height - s);
  cairo_stroke(cr);
  Label(cr, label, r.x + r.width / 2, r.y + r.height / 2, Align::Centre);
}

void Panel(cairo_t* cr, const Scene& scene) {
  const CurveLayout& layout = scene.layout;
  const double s = layout.scale();
  const Rect& panel = layout.panel();
  const ControlValues& c = scene.controls;
  SetColour(cr, palette::Text);
  Label(cr, "Order", layout.plot().x, panel.y + panel.height / 2, Align::Left);
  const auto& buttons = layout.orderButtons();
  // Once a response exists, its order is the one lit, not the port's. After a click the light
  // therefore moves when the new measurement arrives, together with the curve.
  const int32_t order = scene.response != nullptr ? scene.response->order
                                                  : static_cast<int32_t>(std::lround(c[PortOrder]));
  // Buttons and orders are matched by index, so the layout must have been built from the same list
  // of orders as the scene's defaults.
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    Button(cr, layout, buttons[i], std::to_string(scene.defaults.orders[i]),
           scene.defaults.orders[i] == order);
  }
  Button(cr, layout, layout.phaseButton(), "Phase", scene.showPhase);

  char text[96];
  std::snprintf(text, sizeof text, "gain %+.1f dB   mix %.2f   feedback %.2f",
                Sounding(c, PortGain, PortGainMin, PortGainMax), c[PortMix], c[PortFeedback]);
  const auto& sliders = layout.sliders();
  for (std::size_t i = 0; i < sliders.size(); ++i) {
    const Port port = SliderPorts[i];
    // These are the same ends that CurveInteraction uses to turn a position into a value, so the
    // fill ends under the pointer. Both must change together.
    const double low = port == PortGain ? c[PortGainMin] : scene.defaults.minimum[port];
    const double high = port == PortGain ? c[PortGainMax] : scene.defaults.maximum[port];
    const double value =
        port == PortGain ? Sounding(c, PortGain, PortGainMin, PortGainMax) : double(c[port]);
    char label[48];
    if (port == PortGain) {
      std::snprintf(label, sizeof label, "Gain %+.1f dB", value);
    } else {
      std::snprintf(label, sizeof label, "%s %.2f", port == PortMix ? "Mix" : "Feedback", value);
    }
    // A gain of 10 in a range of -20 to 20 fills 0.75. An empty or crossed range shows an empty
    // slider instead of dividing by zero or a negative span.
    Slider(cr, layout, sliders[i], label, high > low ? (value - low) / (high - low) : 0.0);
  }
  const double right = panel.x + panel.width - 8 * s;
  std::string state;
  if (!On(c[PortEnabled])) state = "BYPASSED";
  if (On(c[PortMute])) state = state.empty() ? "MUTED" : state + " MUTED";
  double textRight = right;
  if (!state.empty() && !sliders.empty()) {
    // The sliders fill the panel: the state goes to the plot's top right corner.
    const Rect& plot = layout.plot();
    SetColour(cr, palette::Warning);
    Label(cr, state, plot.x + plot.width - 4 * s, plot.y + 10 * s, Align::Right);
  } else if (!state.empty()) {
    SetColour(cr, palette::Warning);
    Label(cr, state, right, panel.y + panel.height / 2, Align::Right);
    cairo_text_extents_t extents;
    // Measured with three extra spaces, which become the gap between the state and the values to
    // its left.
    cairo_text_extents(cr, (state + "   ").c_str(), &extents);
    textRight -= extents.x_advance;
  }
  // Only when it fits beside the buttons.
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text, &extents);
  const Rect& phase = layout.phaseButton();
  if (sliders.empty() && textRight - extents.x_advance > phase.x + phase.width + 8 * s) {
    SetColour(cr, palette::Text);
    Label(cr, text, textRight, panel.y + panel.height / 2, Align::Right);
  }
}

}  // namespace

void Paint(cairo_t* cr, const Scene& scene) {
  const CurveLayout& layout = scene.layout;
  const double s = layout.scale();
  SetColour(cr, palette::Background);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11 * s);

  // The scales used until a response arrives; they are also the smallest the axes shrink to.
  double topDb = 24.0, lowestDegrees = -180.0;
  if (scene.response != nullptr) {
    const response::FrequencyResponse& spectrum = scene.response->spectrum;
    if (spectrum.highest) topDb = CurveLayout::TopDbFor(spectrum.highest->db);
    // The phase axis reaches down to the lowest phase on the plot, in steps of 180 degrees
    // (the phase is known only where the level is above the computation's floor).
    double lowest = 0.0;
    // Points below the plot's lowest frequency are left out, so a phase that is not shown cannot
    // stretch the axis.
    for (std::size_t k = 0; k < spectrum.frequencyHz.size(); ++k) {
      if (spectrum.frequencyHz[k] >= CurveLayout::LowestHz && !std::isnan(spectrum.phaseDegrees[k]))
        lowest = std::min(lowest, spectrum.phaseDegrees[k]);
    }
    // Rounds away from zero to a whole half turn: -200 gives -360, while -90 gives -180.
    lowestDegrees = std::min(-180.0, std::floor(lowest / 180.0) * 180.0);
  }
  Grid(cr, scene, topDb, lowestDegrees);
  if (scene.response != nullptr) Curves(cr, scene, topDb, lowestDegrees);
  Markers(cr, scene, topDb);
  Panel(cr, scene);
}

}  // namespace ui
