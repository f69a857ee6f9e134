// The picture the window draws, read back from its pixels: the marker at the cutoff's
// column, a flat passband and a curve that falls off above the cutoff, at any size and
// scale; the phase on request only.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CurvePainter.h"
#include "CurvePixels.h"
#include "ResponseProbe.h"

namespace {

using namespace bridge;

using Image = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// The window's picture for these port changes from the defaults, as it draws it.
struct Drawn {
  Drawn(double width, double height, double scale,
        std::initializer_list<std::pair<Port, float>> changes, bool phase = false)
      : probe(BRIMVALE_MODULE, 48000),
        defaults(probe.Defaults()),
        controls(defaults.controls),
        layout(width, height, scale, 48000, defaults.orders),
        image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height)),
              &cairo_surface_destroy) {
    for (const auto& [port, value] : changes) controls[port] = value;
    response = probe.Measure(controls);
    cairo_t* cr = cairo_create(image.get());
    ui::Paint(cr, ui::Scene{layout, controls, &response, defaults, false, phase});
    cairo_destroy(cr);
  }
  std::vector<std::string> Faults(double cutoff) const {
    return uitest::CheckCurve(uitest::ReadCurve(image.get(), layout, cutoff), layout, cutoff);
  }

  ui::ResponseProbe probe;
  ui::ModuleDefaults defaults;
  ui::ControlValues controls;
  ui::MeasuredResponse response;
  ui::CurveLayout layout;
  Image image;
};

struct Picture {
  double width, height, scale;
  float cutoff, q, order;
};

void PrintTo(const Picture& p, std::ostream* os) {
  *os << p.width << "x" << p.height << " at scale " << p.scale << ", cutoff " << p.cutoff;
}

class CurvePicture : public testing::TestWithParam<Picture> {};

TEST_P(CurvePicture, ShowsMarkerAndFallingCurve) {
  const Picture& p = GetParam();
  const Drawn drawn(p.width, p.height, p.scale,
                    {{PortCutoff, p.cutoff}, {PortQ, p.q}, {PortOrder, p.order}});
  for (const std::string& fault : drawn.Faults(p.cutoff)) ADD_FAILURE() << fault;
  // The same picture read as if the marker were elsewhere fails: the check can tell.
  EXPECT_FALSE(drawn.Faults(p.cutoff * 2.5).empty());
  if (HasFailure()) {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '-';
    cairo_surface_write_to_png(drawn.image.get(), ("curve-picture-" + name + ".png").c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CurvePicture,
                         testing::Values(Picture{560, 300, 1.0, 440, 1.5, 4},
                                         Picture{1120, 600, 2.0, 440, 1.5, 4},
                                         Picture{900, 420, 1.0, 1500, 4, 8},
                                         Picture{320, 180, 1.0, 300, 1, 2}));

TEST(CurvePicture, PhaseOnRequest) {
  for (const bool phase : {false, true}) {
    const Drawn drawn(560, 300, 1.0, {}, phase);
    const int count =
        uitest::CountColour(drawn.image.get(), drawn.layout.plot(), ui::palette::Phase);
    // A trace across the plot is at least one pixel a column.
    if (phase) {
      EXPECT_GT(count, drawn.layout.plot().width);
    } else {
      EXPECT_EQ(0, count);
    }
  }
}

// A muted filter draws no curve: the check reports it rather than passing.
TEST(CurvePicture, MutedShowsNoCurve) {
  const Drawn drawn(560, 300, 1.0, {{PortMute, 1}});
  EXPECT_GT(uitest::ReadCurve(drawn.image.get(), drawn.layout, 440).markerCoverage, 0.6);
  EXPECT_FALSE(drawn.Faults(440).empty());
}

}  // namespace
