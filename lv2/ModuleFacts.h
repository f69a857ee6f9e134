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
  // By property id: the module's default of every value a port sets, and the bounds of
  // those values and of the ranges (a value held within a range has the range's bounds).
  double value[PropertyCount];
  Bounds bounds[PropertyCount];
  int32_t order;  // the module's default order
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
  // The defaults first, before any probe moves them.
  for (const PortInfo& p : PortTable) {
    if (p.role == PortRole::Value) f.value[p.property] = Get(effect, p.property);
  }
  f.order = hostkit::Get<int32_t>(effect, PropOrder);
  for (const PortInfo& p : PortTable) {
    if (p.role == PortRole::RangeMinimum) f.bounds[p.range] = RangeBounds(effect, p.range);
  }
  for (const PortInfo& p : PortTable) {
    if (p.role != PortRole::Value) continue;
    f.bounds[p.property] =
        p.range == NoProperty ? UnitBounds(effect, p.property) : f.bounds[p.range];
  }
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

// A control or CV port's bounds and default, from its role; nothing for audio ports.
inline PortRange RangeOf(const ModuleFacts& f, const PortInfo& p) {
  const auto in = [&](int32_t id, double v) {
    return PortRange{f.bounds[id].minimum, f.bounds[id].maximum, v};
  };
  switch (p.role) {
    case PortRole::AudioIn:
    case PortRole::AudioOut:
      return {0, 0, 0};
    case PortRole::Cv:
      return {-1, 1, 0};
    case PortRole::Value:
      return in(p.property, f.value[p.property]);
    case PortRole::RangeMinimum:
      return in(p.range, f.bounds[p.range].minimum);
    case PortRole::RangeMaximum:
      return in(p.range, f.bounds[p.range].maximum);
    case PortRole::Order: {
      const auto orders = f.Orders();
      return {double(*orders.begin()), double(*orders.rbegin()), double(f.order)};
    }
    case PortRole::Switch:
    case PortRole::CvSwitch:
      return {0, 1, 0};
    case PortRole::Enable:
      return {0, 1, 1};
  }
  return {0, 0, 0};
}

}  // namespace bridge
