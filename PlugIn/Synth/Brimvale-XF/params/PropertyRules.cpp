// Reading, setting and stepping the twelve properties. Hosts' value buffers carry no
// alignment promise, so every value goes in and out through memcpy.

#include <cmath>
#include <cstring>

#include "../filter/ElementaryFunctions.h"
#include "../host/PlugIn.h"
#include "../host/ZeroFilled.h"
#include "EditorRecords.h"
#include "PropertyRecord.h"
#include "PropertyTable.h"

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

}  // namespace

int32_t PlugIn::GetProperty(int32_t id, void* buffer) {
  if (id < 0 || id >= PropertyCount || buffer == nullptr) return 0;
  const auto triple = [&](const RangedProperty& p) {
    Write(buffer, this->*p.minimum, 0);
    Write(buffer, this->*p.maximum, 1);
    Write(buffer, this->*p.value, 2);
  };
  switch (id) {
    case PropPinType: {
      // The host holds the pin description; it fills the record and the copy goes out.
      auto description = ZeroFilled<PinTypeRecord>();
      CallHost(HostDescribePin, 0, reinterpret_cast<intptr_t>(&description));
      std::memcpy(buffer, &description, sizeof description);
      break;
    }
    case PropBypass:
      Write(buffer, bypass);
      break;
    case PropMute:
      Write(buffer, mute);
      break;
    case PropCutoff:
      Write(buffer, cutoffHz);
      break;
    case PropQ:
      Write(buffer, q);
      break;
    case PropGain:
      Write(buffer, gainDb);
      break;
    case PropOrder:
      Write(buffer, order);
      break;
    case PropGainRange:
      triple(GainProperty);
      break;
    case PropCutoffRange:
      triple(CutoffProperty);
      break;
    case PropQRange:
      triple(QProperty);
      break;
    case PropMix:
      Write(buffer, mix);
      break;
    case PropFeedback:
      Write(buffer, feedback);
      break;
  }
  return 1;
}

void PlugIn::SetProperty(int32_t id, void* value, int32_t) {
  if (value == nullptr) return;
  switch (id) {
    case PropPinType:
      ApplyPinType(static_cast<const PinTypeRecord*>(value));
      break;
    case PropBypass:
      ApplySwitch(&PlugIn::bypass, PropBypass, Read<int32_t>(value));
      break;
    case PropMute:
      ApplySwitch(&PlugIn::mute, PropMute, Read<int32_t>(value));
      break;
    case PropCutoff:
      ApplyCutoff(Read<double>(value));
      break;
    case PropQ:
      ApplyQ(Read<double>(value));
      break;
    case PropGain:
      ApplyGain(Read<double>(value));
      break;
    case PropOrder:
      ApplyOrder(Read<int32_t>(value));
      break;
    case PropGainRange:
      ApplyGainRange(value);
      break;
    case PropCutoffRange:
      ApplyCutoffRange(value);
      break;
    case PropQRange:
      ApplyQRange(value);
      break;
    case PropMix:
      ApplyMix(Read<double>(value));
      break;
    case PropFeedback:
      ApplyFeedback(Read<double>(value));
      break;
    default:
      break;
  }
}

int32_t PlugIn::StepProperty(int32_t selector1, int32_t selector2, int32_t id, double* value) {
  if (selector1 != 2 || selector2 != 1 || value == nullptr) return 0;
  const double direction = Read<double>(value);
  switch (id) {
    case PropOrder:
      // Proposed as a double although the property is an integer; the host hands the
      // proposal back through SetProperty, which clamps it.
      if (direction > 0) Write(value, static_cast<double>(order + OrderStep));
      if (direction < 0) Write(value, static_cast<double>(order - OrderStep));
      return 1;
    case PropMix:
      StepUnit(MixProperty, direction, value);
      return 1;
    case PropFeedback:
      StepUnit(FeedbackProperty, direction, value);
      return 1;
    default:
      return 0;
  }
}

void PlugIn::StepUnit(const UnitProperty& property, double direction, double* proposal) {
  double& stored = this->*property.value;
  if (direction > 0) Write(proposal, stored + UnitStep);
  if (direction < 0) Write(proposal, stored - UnitStep);
  if (std::fabs(stored) < UnitSnap) stored = 0.0;
}

void PlugIn::ApplyCutoff(double hz) {
  ApplyValue(CutoffProperty, hz);
}
void PlugIn::ApplyQ(double value) {
  ApplyValue(QProperty, value);
}
void PlugIn::ApplyGain(double db) {
  ApplyValue(GainProperty, db);
}
void PlugIn::ApplyCutoffRange(void* buffer) {
  ApplyRange(CutoffProperty, buffer);
}
void PlugIn::ApplyQRange(void* buffer) {
  ApplyRange(QProperty, buffer);
}
void PlugIn::ApplyGainRange(void* buffer) {
  ApplyRange(GainProperty, buffer);
}
void PlugIn::ApplyMix(double value) {
  ApplyUnit(MixProperty, value);
}
void PlugIn::ApplyFeedback(double value) {
  ApplyUnit(FeedbackProperty, value);
}

void PlugIn::UpdateGainLinear() {
  gainLinear = DecibelsToGain(gainDb);
}

// The equality test looks at the request, not the clamped result: a request beyond a limit
// while the value sits at that limit stores the same value and still announces it. A NaN
// request asks for nothing: no clamp could bring a stored NaN back into the limits.
void PlugIn::ApplyValue(const RangedProperty& property, double requested) {
  double& stored = this->*property.value;
  if (requested == stored || std::isnan(requested)) return;
  double value = requested;
  if (value < this->*property.minimum) value = this->*property.minimum;
  if (value > this->*property.maximum) value = this->*property.maximum;
  stored = value;
  if (property.afterStore != nullptr) (this->*property.afterStore)();
  SendPropertyChanged(property.valueId);
  SendPropertyChanged(property.rangeId);
}

// The minimum is handled first and capped at the maximum as it stood before the request;
// the maximum is then raised to at least the new minimum. The request's value element is
// never written back; the value rule clamps it into the new range. A NaN element leaves its
// field as it is, like an element equal to the stored one.
void PlugIn::ApplyRange(const RangedProperty& property, void* buffer) {
  const double requestedMinimum = Read<double>(buffer, 0);
  const double requestedMaximum = Read<double>(buffer, 1);
  const double requestedValue = Read<double>(buffer, 2);
  double& minimum = this->*property.minimum;
  double& maximum = this->*property.maximum;
  bool changed = false;

  if (requestedMinimum != minimum && !std::isnan(requestedMinimum)) {
    double end = requestedMinimum;
    if (end < property.lowestMinimum) end = property.lowestMinimum;
    if (end > maximum) end = maximum;
    Write(buffer, end, 0);
    minimum = end;
    if (end > this->*property.value) ApplyValue(property, end);
    changed = true;
  }
  if (requestedMaximum != maximum && !std::isnan(requestedMaximum)) {
    double end = requestedMaximum;
    if (end < minimum) end = minimum;
    if (end > property.highestMaximum) end = property.highestMaximum;
    Write(buffer, end, 1);
    maximum = end;
    if (end < this->*property.value) ApplyValue(property, end);
    changed = true;
  }
  if (requestedValue != this->*property.value && !std::isnan(requestedValue)) {
    ApplyValue(property, requestedValue);
    SendPropertyChanged(property.rangeId);
  } else if (changed) {
    SendPropertyChanged(property.rangeId);
  }
  if (changed) SendLimitsUpdate(property);
}

void PlugIn::ApplyUnit(const UnitProperty& property, double requested) {
  double& stored = this->*property.value;
  if (requested == stored || std::isnan(requested)) return;
  double value = requested;
  if (value < 0.0) {
    value = 0.0;
  } else if (value > 1.0) {
    value = 1.0;
  }
  stored = value;
  SendPropertyChanged(property.id);
}

// Any value is stored as it is: 0 is off, everything else on.
void PlugIn::ApplySwitch(int32_t PlugIn::*field, int32_t id, int32_t requested) {
  if (requested == this->*field) return;
  this->*field = requested;
  SendPropertyChanged(id);
}

// The request, not the result, is compared: with order 10 a request of 9 or 11 still
// rebuilds the sections. After a rebuild that failed for want of memory there are no
// sections, and the same request is taken again instead of being ignored.
void PlugIn::ApplyOrder(int32_t requested) {
  if (requested == order && sectionCoeffs != nullptr) return;
  int32_t n = requested;
  if (n < MinimumOrderRequest) {
    n = MinimumOrderRequest;
  } else if (n > MaximumOrder) {
    n = MaximumOrder;
  }
  if (n % 2 != 0) n += 1;
  FreeSections();
  order = n;
  sectionCount = n / 2;
  AllocateSections();
  // The new sections pass their input through until the next processed sample designs
  // them for the current cutoff, Q and sample rate.
  lastCutoffHz = -1.0;
  lastQ = -1.0;
  SendPropertyChanged(PropOrder);
}

void PlugIn::SendLimitsUpdate(const RangedProperty& property) {
  auto limits = ZeroFilled<LimitsEditor>();
  limits.editorKind = EditorLimits;
  limits.editorSize = sizeof limits;
  limits.maximum = this->*property.maximum;
  limits.minimum = this->*property.minimum;
  limits.flag = 1;
  auto update = ZeroFilled<PropertyRecord>();
  update.propertyId = property.valueId;
  update.editor = &limits;
  CallHost(HostUpdateProperty, UpdateEditor, reinterpret_cast<intptr_t>(&update));
}
