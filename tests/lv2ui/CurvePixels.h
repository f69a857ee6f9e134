#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "CurveLayout.h"
#include "CurvePainter.h"

namespace uitest {

// What a picture of the window shows, read back from its pixels by colour.
struct CurveReading {
  double markerCoverage = 0;  // share of the plot's height in the marker colour at its column
  // Topmost pixel of the curve colour in each plot column (-1 where there is none).
  std::vector<int> curveTop;
};

// Reads the picture of a window laid out as `layout`, whose cutoff marker should sit at
// cutoffHz. The surface is an image surface (ARGB32 or RGB24).
CurveReading ReadCurve(cairo_surface_t* image, const ui::CurveLayout& layout, double cutoffHz);

// How many pixels inside the rectangle are of this colour.
int CountColour(cairo_surface_t* image, const ui::Rect& area, ui::Colour colour);

// Everything a correct picture shows, as a list of what is wrong (empty when all is well):
// the marker at the cutoff's column; a curve in every column of the passband, flat there
// within a few pixels; and, from a little above the cutoff, a curve that only falls (within
// a pixel of jitter) and ends far below the passband.
std::vector<std::string> CheckCurve(const CurveReading& reading, const ui::CurveLayout& layout,
                                    double cutoffHz);

}  // namespace uitest
