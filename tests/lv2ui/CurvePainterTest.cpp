// The picture the window draws, read back from its pixels: the marker at the cutoff's
// column, a flat passband and a curve that falls off above the cutoff, at any size and
// scale.

#include <gtest/gtest.h>

#include <string>

#include "CurvePainter.h"
#include "CurvePixels.h"
#include "ResponseProbe.h"

namespace {

using namespace bridge;

struct Picture {
  double width, height, scale;
  float cutoff, q;
  int order;
};

void PrintTo(const Picture& p, std::ostream* os) {
  *os << p.width << "x" << p.height << " at scale " << p.scale << ", cutoff " << p.cutoff;
}

class CurvePicture : public testing::TestWithParam<Picture> {};

TEST_P(CurvePicture, ShowsMarkerAndFallingCurve) {
  const Picture& p = GetParam();
  const ui::ResponseProbe probe(BRIMVALE_MODULE, 48000);
  const ui::ModuleDefaults defaults = probe.Defaults();
  ui::ControlValues controls = defaults.controls;
  controls[PortCutoff] = p.cutoff;
  controls[PortQ] = p.q;
  controls[PortOrder] = float(p.order);
  const ui::MeasuredResponse response = probe.Measure(controls);
  const ui::CurveLayout layout(p.width, p.height, p.scale, 48000, defaults.orders);
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(p.width), int(p.height));
  cairo_t* cr = cairo_create(image);
  ui::Paint(cr, ui::Scene{layout, controls, &response, defaults, false, false});
  cairo_destroy(cr);

  const uitest::CurveReading reading = uitest::ReadCurve(image, layout, p.cutoff);
  for (const std::string& fault : uitest::CheckCurve(reading, layout, p.cutoff))
    ADD_FAILURE() << fault;
  // The same picture read as if the marker were elsewhere fails: the check can tell.
  const double elsewhere = p.cutoff * 2.5;
  EXPECT_FALSE(
      uitest::CheckCurve(uitest::ReadCurve(image, layout, elsewhere), layout, elsewhere).empty());
  if (HasFailure()) {
    const std::string name = std::string("curve-picture-") +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
    for (char& c : const_cast<std::string&>(name))
      if (c == '/') c = '-';
    cairo_surface_write_to_png(image, name.c_str());
  }
  cairo_surface_destroy(image);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CurvePicture,
                         testing::Values(Picture{560, 300, 1.0, 440, 1.5, 4},
                                         Picture{1120, 600, 2.0, 440, 1.5, 4},
                                         Picture{900, 420, 1.0, 1500, 4, 8},
                                         Picture{320, 180, 1.0, 300, 1, 2}));

// The phase curve is drawn on request only.
TEST(CurvePicture, PhaseOnRequest) {
  const ui::ResponseProbe probe(BRIMVALE_MODULE, 48000);
  const ui::ModuleDefaults defaults = probe.Defaults();
  const ui::MeasuredResponse response = probe.Measure(defaults.controls);
  const ui::CurveLayout layout(560, 300, 1.0, 48000, defaults.orders);
  for (const bool phase : {false, true}) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 560, 300);
    cairo_t* cr = cairo_create(image);
    ui::Paint(cr, ui::Scene{layout, defaults.controls, &response, defaults, false, phase});
    cairo_destroy(cr);
    const int count = uitest::CountColour(image, layout.plot(), ui::palette::Phase);
    // A trace across the plot is at least one pixel a column.
    if (phase) {
      EXPECT_GT(count, layout.plot().width);
    } else {
      EXPECT_EQ(0, count);
    }
    cairo_surface_destroy(image);
  }
}

// A muted filter draws no curve: the check reports it rather than passing.
TEST(CurvePicture, MutedShowsNoCurve) {
  const ui::ResponseProbe probe(BRIMVALE_MODULE, 48000);
  const ui::ModuleDefaults defaults = probe.Defaults();
  ui::ControlValues controls = defaults.controls;
  controls[PortMute] = 1;
  const ui::MeasuredResponse response = probe.Measure(controls);
  const ui::CurveLayout layout(560, 300, 1.0, 48000, defaults.orders);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 560, 300);
  cairo_t* cr = cairo_create(image);
  ui::Paint(cr, ui::Scene{layout, controls, &response, defaults, false, false});
  cairo_destroy(cr);
  const uitest::CurveReading reading = uitest::ReadCurve(image, layout, 440);
  EXPECT_GT(reading.markerCoverage, 0.6);
  EXPECT_FALSE(uitest::CheckCurve(reading, layout, 440).empty());
  cairo_surface_destroy(image);
}

}  // namespace
