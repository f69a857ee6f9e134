#include "ResponsePlot.h"

#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "CliError.h"

namespace cli {

namespace {

// PLplot ends the process on errors unless the handler says otherwise; raise instead.
int OnPlotError(PLCHAR_VECTOR message) {
  throw RunError(std::string("plotting failed: ") + message);
}

}  // namespace

void PlotResponse(const Response& response, double cutoffHz, const std::string& title,
                  const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  const char* device = extension == ".png"   ? "pngcairo"
                       : extension == ".svg" ? "svgcairo"
                                             : nullptr;
  if (device == nullptr) throw UsageError("--plot: the file must end in .png or .svg");
  // Fail on an unwritable destination before the plotting library tries.
  if (!std::ofstream(path, std::ios::binary)) throw RunError("cannot write " + path);

  std::vector<PLFLT> x, y;
  for (std::size_t k = 1; k < response.frequencyHz.size(); ++k) {
    if (response.frequencyHz[k] < 10.0) continue;
    x.push_back(std::log10(response.frequencyHz[k]));
    y.push_back(std::max(response.magnitudeDb[k], -120.0));
  }
  if (x.empty()) throw RunError("the response has no bins above 10 Hz to plot");
  const double top = std::ceil((std::max(response.peakDb, 0.0) + 6.0) / 6.0) * 6.0;

  plsexit(&OnPlotError);
  plsdev(device);
  plsfnam(path.c_str());
  plsetopt("geometry", "1000x600");
  // Colour map: white background, black axes and text, a blue curve, a red cutoff mark.
  plscmap0n(4);
  plscol0(0, 255, 255, 255);
  plscol0(1, 0, 0, 0);
  plscol0(2, 20, 60, 200);
  plscol0(3, 200, 30, 30);
  plinit();
  plcol0(1);
  plenv(x.front(), x.back(), -120.0, top, 0, 12);  // logarithmic x axis with a grid
  pllab("frequency (Hz)", "magnitude (dB)", title.c_str());
  plcol0(2);
  plwidth(2.0);
  plline(static_cast<PLINT>(x.size()), x.data(), y.data());
  if (cutoffHz > 0 && std::log10(cutoffHz) >= x.front() && std::log10(cutoffHz) <= x.back()) {
    PLFLT cx[2] = {std::log10(cutoffHz), std::log10(cutoffHz)};
    PLFLT cy[2] = {-120.0, top};
    plcol0(3);
    pllsty(2);
    plwidth(1.0);
    plline(2, cx, cy);
    pllsty(1);
    plptex(cx[0] + 0.02, top - 6.0, 1.0, 0.0, 0.0, "cutoff");
  }
  plend();
}

}  // namespace cli
