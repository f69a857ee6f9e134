// Reads and checks screenshots of the plugin's window for the window test, with the
// window's own layout:
//
//   check IMAGE.png CUTOFF_HZ SCALE [RATE]  the cutoff marker at its column, the passband,
//                                     the curve falling off above the cutoff (as CheckCurve)
//   point CUTOFF_HZ WIDTH HEIGHT SCALE  where to grab the curve at that cutoff: "X Y"
//   moved CUTOFF_HZ DX WIDTH HEIGHT SCALE  the cutoff after a drag by DX pixels from there
//
// The sample rate is 48 kHz unless RATE says otherwise.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CurvePixels.h"
#include "ResponseProbe.h"

namespace {

ui::CurveLayout Layout(double width, double height, double scale, int rate = 48000) {
  const ui::ResponseProbe probe(BRIMVALE_MODULE, rate);
  return ui::CurveLayout(width, height, scale, rate, probe.Defaults().orders);
}

double Number(const char* text) {
  return std::strtod(text, nullptr);
}

int Check(const char* path, double cutoff, double scale, int rate) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 2;
  }
  const ui::CurveLayout layout = Layout(cairo_image_surface_get_width(image),
                                        cairo_image_surface_get_height(image), scale, rate);
  const std::vector<std::string> faults =
      uitest::CheckCurve(uitest::ReadCurve(image, layout, cutoff), layout, cutoff);
  for (const std::string& fault : faults) std::printf("%s: %s\n", path, fault.c_str());
  cairo_surface_destroy(image);
  return faults.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "check" && (argc == 5 || argc == 6))
    return Check(argv[2], Number(argv[3]), Number(argv[4]), argc == 6 ? std::atoi(argv[5]) : 48000);
  if (mode == "point" && argc == 6) {
    const ui::CurveLayout layout = Layout(Number(argv[3]), Number(argv[4]), Number(argv[5]));
    std::printf("%.0f %.0f\n", layout.XOf(Number(argv[2])),
                layout.plot().y + layout.plot().height / 2);
    return 0;
  }
  if (mode == "moved" && argc == 7) {
    const ui::CurveLayout layout = Layout(Number(argv[4]), Number(argv[5]), Number(argv[6]));
    std::printf("%.6g\n", layout.HzAt(layout.XOf(Number(argv[2])) + Number(argv[3])));
    return 0;
  }
  std::fprintf(
      stderr,
      "usage: %s check IMAGE.png CUTOFF_HZ SCALE [RATE] | point CUTOFF_HZ WIDTH HEIGHT SCALE "
      "| moved CUTOFF_HZ DX WIDTH HEIGHT SCALE\n",
      argv[0]);
  return 2;
}
