#pragma once

#include <optional>
#include <string>

namespace cli {

// A span of levels in dB, low below high.
struct DbRange {
  double low = 0.0;
  double high = 0.0;
};

// "LOW:HIGH" in dB, both finite, LOW below HIGH; none for anything else.
std::optional<DbRange> ParseDbRange(const std::string& text);

// The magnitude panel's axis: its range and tick step.
struct MagnitudeAxis {
  DbRange range;
  double step = 0.0;
};

// The span the axis shows by default: enough for the passband, the resonance and the
// first of the stopband, not the whole depth to the floor (over 200 dB for most settings),
// which would flatten the passband and the resonance into a line.
inline constexpr double DefaultMagnitudeSpanDb = 96.0;

// The axis for the response's measured levels between lowestDb and highestDb: the range
// asked for when there is one; else from a multiple of 6 dB at least 3 dB above the highest
// level (and above 0 dB) down by DefaultMagnitudeSpanDb, or less where the drawn curve ends
// higher (the axis stops at the curve's lowest value rather than at a floor of its own
// that would look like the filter's), and at least 24 dB below the level at 0 Hz.
MagnitudeAxis ChooseMagnitudeAxis(double lowestDb, double highestDb, std::optional<double> dcDb,
                                  const std::optional<DbRange>& asked);

// A tick step of 1, 2 or 5 times a power of ten that gives about six ticks over span.
double TickStep(double span);

}  // namespace cli
