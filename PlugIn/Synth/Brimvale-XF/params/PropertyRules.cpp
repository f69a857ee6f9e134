#include "PropertyRules.h"

#include <cmath>
#include <cstring>

#include "../filter/design/ElementaryFunctions.h"
#include "EditorRecords.h"
#include "PropertyTable.h"
#include "ZeroFilled.h"

namespace {

template <typename T>
T Read(const void* buffer, std::size_t index = 0) {
  T value;
  std::memcpy(&value, static_cast<const char*>(buffer) + index * sizeof(T), sizeof value);
  return value;
}

template <typename T>
void Write(void* buffer, T value, std::size_t index = 0) {
  std::memcpy(static_cast<char*>(buffer) + index * sizeof(T), &value, sizeof value);
}

double LinearGain(double db) {
  return DecibelsToGain(db);
}

// The equality test looks at the request, not the clamped result: a request beyond a limit
// while the value sits at that limit stores the same value and still announces it. A NaN
// request asks for nothing: no clamp could bring a stored NaN back into the limits.
void ApplyValue(const RangedProperty& property, FilterParameters& parameters, PropertyHost& host,
                double requested) {
  ParameterRange& f = parameters.*property.field;
  if (requested == f.value || std::isnan(requested)) return;
  double value = requested;
  if (value < f.minimum) value = f.minimum;
  if (value > f.maximum) value = f.maximum;
  f.value = value;
  if (property.linear != nullptr) parameters.*property.linear = LinearGain(f.value);
  host.Changed(property.valueId);
  host.Changed(property.rangeId);
}

void SendLimitsUpdate(const RangedProperty& property, const ParameterRange& f, PropertyHost& host) {
  auto limits = ZeroFilled<LimitsEditor>();
  limits.editorKind = EditorLimits;
  limits.editorSize = sizeof limits;
  limits.maximum = f.maximum;
  limits.minimum = f.minimum;
  limits.flag = 1;
  auto update = ZeroFilled<PropertyRecord>();
  update.propertyId = property.valueId;
  update.editor = &limits;
  host.Update(UpdateEditor, update);
}

// The minimum is handled first and capped at the maximum as it stood before the request;
// the maximum is then raised to at least the new minimum. The request's value element is
// never written back; the value rule clamps it into the new range. A NaN element leaves its
// field as it is, like an element equal to the stored one.
void ApplyRange(const RangedProperty& property, FilterParameters& parameters, PropertyHost& host,
                void* buffer) {
  ParameterRange& f = parameters.*property.field;
  const double requestedMinimum = Read<double>(buffer, 0);
  const double requestedMaximum = Read<double>(buffer, 1);
  const double requestedValue = Read<double>(buffer, 2);
  bool changed = false;

  if (requestedMinimum != f.minimum && !std::isnan(requestedMinimum)) {
    double end = requestedMinimum;
    if (end < property.lowestMinimum) end = property.lowestMinimum;
    if (end > f.maximum) end = f.maximum;
    Write(buffer, end, 0);
    f.minimum = end;
    if (end > f.value) ApplyValue(property, parameters, host, end);
    changed = true;
  }
  if (requestedMaximum != f.maximum && !std::isnan(requestedMaximum)) {
    double end = requestedMaximum;
    if (end < f.minimum) end = f.minimum;
    if (end > property.highestMaximum) end = property.highestMaximum;
    Write(buffer, end, 1);
    f.maximum = end;
    if (end < f.value) ApplyValue(property, parameters, host, end);
    changed = true;
  }
  if (requestedValue != f.value && !std::isnan(requestedValue)) {
    ApplyValue(property, parameters, host, requestedValue);
    host.Changed(property.rangeId);
  } else if (changed) {
    host.Changed(property.rangeId);
  }
  if (changed) SendLimitsUpdate(property, f, host);
}

void ApplyUnit(int32_t id, double& stored, PropertyHost& host, double requested) {
  if (requested == stored || std::isnan(requested)) return;
  double value = requested;
  if (value < UnitMinimum) {
    value = UnitMinimum;
  } else if (value > UnitMaximum) {
    value = UnitMaximum;
  }
  stored = value;
  host.Changed(id);
}

// Any value is stored as it is: 0 is off, everything else on.
void ApplySwitch(int32_t id, int32_t& stored, PropertyHost& host, int32_t requested) {
  if (requested == stored) return;
  stored = requested;
  host.Changed(id);
}

void StepUnit(double& stored, double direction, double* proposal) {
  if (direction > 0) Write(proposal, stored + UnitStep);
  if (direction < 0) Write(proposal, stored - UnitStep);
  if (std::fabs(stored) < UnitSnap) stored = 0.0;
}

}  // namespace

int32_t ReadProperty(const FilterParameters& parameters, int32_t id, void* buffer) {
  const PropertyDescriptor* property = FindProperty(id);
  if (property == nullptr || buffer == nullptr) return 0;
  switch (property->kind) {
    case PropertyKind::PinType:
      return 0;
    case PropertyKind::Switch:
    case PropertyKind::Order:
      Write(buffer, parameters.*property->integer);
      break;
    case PropertyKind::Value:
      Write(buffer, (parameters.*property->ranged->field).value);
      break;
    case PropertyKind::Range: {
      const ParameterRange& f = parameters.*property->ranged->field;
      Write(buffer, f.minimum, 0);
      Write(buffer, f.maximum, 1);
      Write(buffer, f.value, 2);
      break;
    }
    case PropertyKind::Unit:
      Write(buffer, parameters.*property->unit);
      break;
  }
  return 1;
}

void WriteProperty(FilterParameters& parameters, PropertyHost& host, int32_t id, void* buffer) {
  const PropertyDescriptor* property = FindProperty(id);
  if (property == nullptr || buffer == nullptr) return;
  switch (property->kind) {
    case PropertyKind::PinType:
    case PropertyKind::Order:
      break;
    case PropertyKind::Switch:
      ApplySwitch(id, parameters.*property->integer, host, Read<int32_t>(buffer));
      break;
    case PropertyKind::Value:
      ApplyValue(*property->ranged, parameters, host, Read<double>(buffer));
      break;
    case PropertyKind::Range:
      ApplyRange(*property->ranged, parameters, host, buffer);
      break;
    case PropertyKind::Unit:
      ApplyUnit(id, parameters.*property->unit, host, Read<double>(buffer));
      break;
  }
}

int32_t StepProperty(FilterParameters& parameters, int32_t selector1, int32_t selector2, int32_t id,
                     double* value) {
  if (selector1 != 2 || selector2 != 1 || value == nullptr) return 0;
  const PropertyDescriptor* property = FindProperty(id);
  if (property == nullptr) return 0;
  const double direction = Read<double>(value);
  switch (property->kind) {
    case PropertyKind::Order:
      // Proposed as a double although the property is an integer; the host hands the
      // proposal back through SetProperty, which clamps it.
      if (direction > 0)
        Write(value, static_cast<double>(parameters.*property->integer + OrderStep));
      if (direction < 0)
        Write(value, static_cast<double>(parameters.*property->integer - OrderStep));
      return 1;
    case PropertyKind::Unit:
      StepUnit(parameters.*property->unit, direction, value);
      return 1;
    default:
      return 0;
  }
}

// The request, not the result, is compared: with order 10 a request of 9 or 11 still
// rebuilds the sections.
std::optional<int32_t> OrderChange(int32_t requested, int32_t current, bool sectionsExist) {
  if (requested == current && sectionsExist) return std::nullopt;
  int32_t n = requested;
  if (n < MinimumOrderRequest) {
    n = MinimumOrderRequest;
  } else if (n > MaximumOrder) {
    n = MaximumOrder;
  }
  if (n % 2 != 0) n += 1;
  return n;
}

void SetDefaults(FilterParameters& parameters) {
  for (const PropertyDescriptor& property : PropertyDescriptors) {
    switch (property.kind) {
      case PropertyKind::Switch:
      case PropertyKind::Order:
        parameters.*property.integer = static_cast<int32_t>(property.defaultValue);
        break;
      case PropertyKind::Unit:
        parameters.*property.unit = property.defaultValue;
        break;
      case PropertyKind::Value: {
        const RangedProperty& ranged = *property.ranged;
        parameters.*
            ranged.field = {ranged.defaultValue, ranged.defaultMinimum, ranged.defaultMaximum};
        if (ranged.linear != nullptr) parameters.*ranged.linear = LinearGain(ranged.defaultValue);
        break;
      }
      default:
        break;
    }
  }
}
