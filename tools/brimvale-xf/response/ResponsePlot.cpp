#include "ResponsePlot.h"

#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "CliError.h"
#include "ResponseFrequencies.h"
#include "ResponseNumbers.h"

namespace cli {

namespace {

// The axis starts below the first marked frequency, so that 20 Hz is not on its edge.
constexpr double LowestHz = 10.0;

enum Colour : PLINT { Background, Ink, Curve, Marker, Grid, Note };

// PLplot ends the process on errors unless the handler says otherwise; raise instead.
int OnPlotError(PLCHAR_VECTOR message) {
  throw RunError(std::string("plotting failed: ") + message);
}

// "15.551 kHz" or "440.0 Hz".
std::string Hz(double hz) {
  char text[32];
  if (hz >= 1000.0) {
    std::snprintf(text, sizeof text, "%.3f kHz", hz / 1000.0);
  } else {
    std::snprintf(text, sizeof text, "%.1f Hz", hz);
  }
  return text;
}

// The bins drawn: from LowestHz up, above the floor.
struct Plotted {
  std::vector<std::size_t> bins;
  double Min(const std::vector<double>& values) const {
    double low = INFINITY;
    for (const std::size_t k : bins) low = std::min(low, values[k]);
    return low;
  }
  double Max(const std::vector<double>& values) const {
    double high = -INFINITY;
    for (const std::size_t k : bins) high = std::max(high, values[k]);
    return high;
  }
};

class Panels {
 public:
  Panels(const response::FrequencyResponse& response, const Plotted& plotted)
      : response_(response),
        plotted_(plotted),
        xMin_(std::log10(LowestHz)),
        xMax_(std::log10(response.frequencyHz.back())) {}

  // One panel: viewport top and bottom in page fractions, the y range and its tick step,
  // its label.
  void Frame(double bottom, double top, double yMin, double yMax, double yStep, const char* label) {
    yMin_ = yMin;
    yMax_ = yMax;
    plvpor(0.11, 0.97, bottom, top);
    plwind(xMin_, xMax_, yMin, yMax);
    plcol0(Grid);
    plwidth(0.5);
    for (const double hz : MarkedFrequencies(response_.frequencyHz.back())) {
      if (hz < LowestHz) continue;
      Line(hz, yMin, hz, yMax);
      plcol0(Ink);
      plmtex("b", 1.2, (std::log10(hz) - xMin_) / (xMax_ - xMin_), 0.5, FrequencyLabel(hz).c_str());
      plcol0(Grid);
    }
    plcol0(Ink);
    plbox("bc", 0.0, 0, "bcgnstv", yStep, 0);
    plmtex("l", 5.0, 0.5, 0.5, label);
  }

  // The curve over the plotted bins, broken wherever a bin lies below the floor or has no
  // value.
  void Curve(const std::vector<double>& values) {
    plcol0(Colour::Curve);
    plwidth(2.0);
    std::vector<PLFLT> x, y;
    std::size_t previous = 0;
    const auto flush = [&] {
      if (x.size() > 1) plline(static_cast<PLINT>(x.size()), x.data(), y.data());
      x.clear();
      y.clear();
    };
    for (const std::size_t k : plotted_.bins) {
      if (std::isnan(values[k])) continue;  // a delay not known well enough
      if (!x.empty() && k != previous + 1) flush();
      x.push_back(std::log10(response_.frequencyHz[k]));
      y.push_back(values[k]);
      previous = k;
    }
    flush();
    plwidth(1.0);
  }

  // A dashed vertical line at the -3 dB point, on whichever panel is framed.
  void HalfPowerLine() {
    if (!response_.minus3Hz || *response_.minus3Hz < LowestHz) return;
    plcol0(Marker);
    pllsty(2);
    Line(*response_.minus3Hz, yMin_, *response_.minus3Hz, yMax_);
    pllsty(1);
  }

  void Point(double hz, double db) {
    if (hz < LowestHz) return;
    PLFLT x = std::log10(hz), y = db;
    plcol0(Marker);
    plssym(0.0, 1.4);
    plpoin(1, &x, &y, 4);  // a circle
  }

  // Text inside the framed panel at fractions of its width and height; just 0 aligns its
  // left end there, 1 its right end.
  void Text(double fx, double fy, double just, const std::string& text, Colour colour) {
    plcol0(colour);
    plptex(xMin_ + fx * (xMax_ - xMin_), yMin_ + fy * (yMax_ - yMin_), 1.0, 0.0, just,
           text.c_str());
  }

  // Where hz lies across the panel, 0 at its left edge and 1 at its right.
  double Across(double hz) const { return (std::log10(hz) - xMin_) / (xMax_ - xMin_); }

 private:
  void Line(double hz0, double y0, double hz1, double y1) {
    PLFLT x[2] = {std::log10(hz0), std::log10(hz1)};
    PLFLT y[2] = {y0, y1};
    plline(2, x, y);
  }

  const response::FrequencyResponse& response_;
  const Plotted& plotted_;
  double xMin_, xMax_;
  double yMin_ = 0.0, yMax_ = 1.0;
};

void DrawMagnitude(const response::FrequencyResponse& response, const Plotted& plotted,
                   const std::optional<DbRange>& asked, Panels& panels) {
  const double low = plotted.Min(response.magnitudeDb);
  const double high = std::max(plotted.Max(response.magnitudeDb), response.highest->db);
  const MagnitudeAxis axis = ChooseMagnitudeAxis(low, high, response.dcDb, asked);
  panels.Frame(0.60, 0.92, axis.range.low, axis.range.high, axis.step, "magnitude (dB)");
  panels.Curve(response.magnitudeDb);
  panels.HalfPowerLine();
  // The values where the curve leaves room: on the right, high up, when the response
  // falls in the left half of the panel; else on the left below the passband.
  const double highestHz = response.highest->hz;
  const bool right = highestHz < LowestHz || panels.Across(highestHz) < 0.5;
  const double fx = right ? 0.98 : 0.02, just = right ? 1.0 : 0.0;
  char text[160];
  double line = right ? 0.80 : 0.45;
  if (response.minus3Hz) {
    panels.Point(*response.minus3Hz, *response.dcDb + response::HalfPowerDb);
    std::snprintf(text, sizeof text, "-3 dB point: %s", Hz(*response.minus3Hz).c_str());
    panels.Text(fx, line, just, text, Marker);
    line -= 0.09;
  }
  // Only a resonance is circled: the highest bin of a flat or falling response is not one.
  if (response.peak) {
    panels.Point(response.peak->hz, response.peak->db);
    std::snprintf(text, sizeof text, "peak: %.2f dB at %s", Shown(response.peak->db, 2),
                  Hz(response.peak->hz).c_str());
    panels.Text(fx, line, just, text, Marker);
  }
  // Where the curve ends on the panel, say why.
  if (std::isfinite(response.floorDb) && low <= response.floorDb + 20.0 && low >= axis.range.low) {
    std::snprintf(text, sizeof text,
                  response.truncated
                      ? "curve cut at %.0f dB: the impulse response is too short (raise --length)"
                      : "curve cut at %.0f dB, the floor of the computation's rounding",
                  response.floorDb);
    panels.Text(fx, 0.06, just, text, Note);
  }
}

void DrawPhase(const response::FrequencyResponse& response, const Plotted& plotted,
               Panels& panels) {
  double low = plotted.Min(response.phaseDegrees), high = plotted.Max(response.phaseDegrees);
  // Ticks 45 degrees apart, or 90 times a power of two: the first of those that gives
  // at most six.
  double step = 45.0;
  if (high - low > 6.0 * step) {
    for (step = 90.0; high - low > 6.0 * step;) step *= 2.0;
  }
  low = std::floor(low / step) * step;
  high = std::max(std::ceil(high / step) * step, low + step);
  panels.Frame(0.34, 0.54, low, high, step, "phase (degrees)");
  panels.Curve(response.phaseDegrees);
  panels.HalfPowerLine();
}

void DrawGroupDelay(const response::FrequencyResponse& response, const Plotted& plotted,
                    Panels& panels) {
  const double low = std::min(0.0, plotted.Min(response.groupDelayMs));
  double high = plotted.Max(response.groupDelayMs);
  high = high > low ? high + 0.1 * (high - low) : low + 1.0;
  panels.Frame(0.08, 0.28, low, high, TickStep(high - low), "group delay (ms)");
  panels.Curve(response.groupDelayMs);
  panels.HalfPowerLine();
  plcol0(Ink);
  plmtex("b", 2.8, 0.5, 0.5, "frequency (Hz)");
}

}  // namespace

void PlotResponse(const response::FrequencyResponse& response, const std::string& title,
                  const std::string& path, const std::optional<DbRange>& magnitudeRange,
                  std::FILE* out) {
  const char* device = PlotDevice(path);
  if (device == nullptr) throw UsageError("--plot: the file must end in .png or .svg");

  Plotted plotted;
  for (std::size_t k = 1; k < response.frequencyHz.size(); ++k) {
    if (response.frequencyHz[k] >= LowestHz && response.Measured(k)) plotted.bins.push_back(k);
  }
  if (response.frequencyHz.back() <= LowestHz) {
    throw RunError("the response has no bins above 10 Hz to plot");
  }

  plsexit(&OnPlotError);
  plsdev(device);
  plsfile(out);
  plsetopt("geometry", "1000x900");
  plscmap0n(6);
  plscol0(Background, 255, 255, 255);
  plscol0(Ink, 0, 0, 0);
  plscol0(Colour::Curve, 20, 60, 200);
  plscol0(Marker, 200, 30, 30);
  plscol0(Grid, 200, 200, 200);
  plscol0(Note, 110, 110, 110);
  plinit();
  pladv(0);
  plschr(0.0, 0.8);
  Panels panels(response, plotted);
  if (plotted.bins.empty()) {
    // Muted, or every bin below the floor: there is nothing of the filter to draw.
    plvpor(0.11, 0.97, 0.08, 0.92);
    plwind(0.0, 1.0, 0.0, 1.0);
    plcol0(Ink);
    plbox("bc", 0.0, 0, "bc", 0.0, 0);
    plptex(0.5, 0.5, 1.0, 0.0, 0.5,
           response.silent      ? "no response: the output is silent at every frequency"
           : response.truncated ? "no response can be measured: the impulse response does "
                                  "not die away"
                                : "no response above the floor of the computation from 10 Hz up");
  } else {
    DrawMagnitude(response, plotted, magnitudeRange, panels);
    DrawPhase(response, plotted, panels);
    DrawGroupDelay(response, plotted, panels);
  }
  plvpor(0.11, 0.97, 0.60, 0.92);
  plcol0(Ink);
  plmtex("t", 1.5, 0.5, 0.5, title.c_str());
  plend();
}

}  // namespace cli
