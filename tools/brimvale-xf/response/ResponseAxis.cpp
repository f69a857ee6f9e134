/*
 * Picks round axis limits and tick steps for levels in dB. A range given as text is parsed
 * strictly and then used unchanged; without one the limits come from the measured levels, and
 * TickStep spaces both.
 */
#include "ResponseAxis.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace cli {

namespace {

// The whole of text as a finite number.
std::optional<double> Number(const std::string& text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  // from_chars ignores the locale and stops at the first odd character, so "6dB" fails on at; it
  // accepts "inf", hence isfinite.
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<DbRange> ParseDbRange(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::optional<double> low = Number(text.substr(0, colon));
  const std::optional<double> high = Number(text.substr(colon + 1));
  if (!low || !high || !(*low < *high)) return std::nullopt;
  return DbRange{*low, *high};
}

double TickStep(double span) {
  const double raw = span / 6.0;
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double step : {1.0, 2.0, 5.0}) {
    if (decade * step >= raw) return decade * step;
  }
  return decade * 10.0;
}

MagnitudeAxis ChooseMagnitudeAxis(double lowestDb, double highestDb, std::optional<double> dcDb,
                                  const std::optional<DbRange>& asked) {
  if (asked) return {*asked, TickStep(asked->high - asked->low)};
  // For levels from -200 to 0 dB and 0 dB at DC, top is 6, deepest -90 and low -90; the span of 96
  // gives step 20, and low rounds down to -100.
  const double top = std::ceil((std::max(highestDb, 0.0) + 3.0) / 6.0) * 6.0;
  const double deepest = std::min(top - DefaultMagnitudeSpanDb, dcDb.value_or(highestDb) - 24.0);
  const double low = std::max(std::min(lowestDb, top - 12.0), deepest);
  const double step = TickStep(top - low);
  return {{std::floor(low / step) * step, top}, step};
}

}  // namespace cli
