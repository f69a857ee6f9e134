#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

#include "PortTable.h"
#include "PropertyAccess.h"
#include "host/ZelEffect.h"
#include "params/PropertyId.h"

// What the module itself says about its properties, read through its effect interface:
// the defaults of a new instance, the bounds of every range (found by asking for more
// than they allow and reading back what the module kept) and the order each request
// builds. The Turtle generator writes the ports' ranges from it and the bridge takes its
// defaults and its order rule from it, so the two cannot disagree with each other or with
// the module.
namespace bridge {

struct Bounds {
  double minimum, maximum;
};

struct ModuleFacts {
  double cutoff, q, gain, mix, feedback;
  int32_t order;
  Bounds cutoffBounds, qBounds, gainBounds, mixBounds, feedbackBounds;
  // The order the module builds for each request from FirstOrderRequest on; requests
  // beyond the probed ones build what the nearest probed one builds.
  static constexpr int32_t FirstOrderRequest = -2, LastOrderRequest = 12;
  int32_t builtOrder[LastOrderRequest - FirstOrderRequest + 1];

  // The order a port value asks for.
  int32_t OrderFor(float value) const {
    const float request = std::isnan(value) ? float(order) : value;
    const auto n = static_cast<int32_t>(
        std::lround(std::clamp(request, float(FirstOrderRequest), float(LastOrderRequest))));
    return builtOrder[n - FirstOrderRequest];
  }
  std::set<int32_t> Orders() const { return {std::begin(builtOrder), std::end(builtOrder)}; }
};

namespace facts_detail {

inline double Get(ZelEffect* effect, int32_t id) {
  return hostkit::Get<double>(effect, id);
}

// A range as wide as the module lets it be.
inline Bounds RangeBounds(ZelEffect* effect, int32_t rangeId) {
  const hostkit::RangeValue range = hostkit::SetRange(effect, rangeId, -1e300, 1e300);
  return {range.minimum, range.maximum};
}

inline Bounds UnitBounds(ZelEffect* effect, int32_t id) {
  hostkit::Set(effect, id, -1e300);
  const double minimum = Get(effect, id);
  hostkit::Set(effect, id, 1e300);
  return {minimum, Get(effect, id)};
}

}  // namespace facts_detail

// effect: a new instance with its properties registered; the probing changes its settings
// and rebuilds its sections, so it is of no further use.
inline ModuleFacts ReadModuleFacts(ZelEffect* effect) {
  using namespace facts_detail;
  ModuleFacts f{};
  f.cutoff = Get(effect, PropCutoff);
  f.q = Get(effect, PropQ);
  f.gain = Get(effect, PropGain);
  f.mix = Get(effect, PropMix);
  f.feedback = Get(effect, PropFeedback);
  f.order = hostkit::Get<int32_t>(effect, PropOrder);
  f.cutoffBounds = RangeBounds(effect, PropCutoffRange);
  f.qBounds = RangeBounds(effect, PropQRange);
  f.gainBounds = RangeBounds(effect, PropGainRange);
  f.mixBounds = UnitBounds(effect, PropMix);
  f.feedbackBounds = UnitBounds(effect, PropFeedback);
  for (int32_t request = ModuleFacts::FirstOrderRequest; request <= ModuleFacts::LastOrderRequest;
       ++request) {
    hostkit::Set(effect, PropOrder, request);
    f.builtOrder[request - ModuleFacts::FirstOrderRequest] =
        hostkit::Get<int32_t>(effect, PropOrder);
  }
  return f;
}

struct PortRange {
  double minimum, maximum, value;
};

// A control or CV port's bounds and default; nothing for audio ports.
inline PortRange RangeOf(const ModuleFacts& f, RangeSource source) {
  const auto value = [](Bounds b, double v) { return PortRange{b.minimum, b.maximum, v}; };
  switch (source) {
    case RangeSource::None:
      return {0, 0, 0};
    case RangeSource::CvScale:
      return {-1, 1, 0};
    case RangeSource::Cutoff:
      return value(f.cutoffBounds, f.cutoff);
    case RangeSource::CutoffMinimum:
      return value(f.cutoffBounds, f.cutoffBounds.minimum);
    case RangeSource::CutoffMaximum:
      return value(f.cutoffBounds, f.cutoffBounds.maximum);
    case RangeSource::Q:
      return value(f.qBounds, f.q);
    case RangeSource::QMinimum:
      return value(f.qBounds, f.qBounds.minimum);
    case RangeSource::QMaximum:
      return value(f.qBounds, f.qBounds.maximum);
    case RangeSource::Gain:
      return value(f.gainBounds, f.gain);
    case RangeSource::GainMinimum:
      return value(f.gainBounds, f.gainBounds.minimum);
    case RangeSource::GainMaximum:
      return value(f.gainBounds, f.gainBounds.maximum);
    case RangeSource::Order: {
      const auto orders = f.Orders();
      return {double(*orders.begin()), double(*orders.rbegin()), double(f.order)};
    }
    case RangeSource::Mix:
      return value(f.mixBounds, f.mix);
    case RangeSource::Feedback:
      return value(f.feedbackBounds, f.feedback);
    case RangeSource::ToggleOff:
      return {0, 1, 0};
    case RangeSource::ToggleOn:
      return {0, 1, 1};
  }
  return {0, 0, 0};
}

}  // namespace bridge
