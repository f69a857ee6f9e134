#pragma once

#include <cstdint>

#include "PropertyId.h"

// What each of the twelve properties is: one descriptor per property, read by get, set,
// step, registration and the instance's defaults alike.

// How the rules treat a property's value.
enum class PropertyKind : uint8_t {
  PinType,  // the host's pin description; the instance applies it
  Switch,   // int32_t, stored as it is
  Value,    // double clamped into a ranged property's limits
  Range,    // three doubles: a ranged property's limits and value
  Order,    // int32_t, the filter order; the instance rebuilds its sections
  Unit,     // double in 0 … 1
};

// Cutoff, Q and gain: a value property and a range property over one value and its two
// limits. A range has no storage of its own: its triple is the two limits and the value, so
// every change of the value announces the value property and then the range property.
struct RangedProperty {
  PropertyId valueId;
  PropertyId rangeId;
  double defaultValue;
  double defaultMinimum;
  double defaultMaximum;
  double lowestMinimum;   // bound of the range's minimum
  double highestMaximum;  // bound of the range's maximum
};

inline constexpr RangedProperty CutoffProperty{PropCutoff, PropCutoffRange, 440.0, 80.0, 8000.0,
                                               10.0,       20000.0};
inline constexpr RangedProperty QProperty{PropQ, PropQRange, 1.5, 1.0, 5.0, 1.0, 20.0};
// In dB; the instance keeps the linear factor 10^(dB / 20) beside the value.
inline constexpr RangedProperty GainProperty{PropGain, PropGainRange, 0.0, -12.0,
                                             12.0,     -48.0,         48.0};

// The properties whose reported values block processing may change while it runs, in the
// order in which they are marked live and back: each value, then its range.
inline constexpr const RangedProperty* ModulatedProperties[] = {&CutoffProperty, &GainProperty,
                                                                &QProperty};

struct PropertyDescriptor {
  PropertyId id;
  const char* label;  // as registered
  PropertyKind kind;
  int32_t valueType;             // Value* code of the registration
  int32_t valueSize;             // bytes GetProperty and SetProperty exchange
  int32_t editorKind;            // Editor* code; 0: none
  const RangedProperty* ranged;  // Value and Range kinds
  double defaultValue;           // Switch, Order and Unit kinds
  double stepperMaximum;         // the stepper editor's bounds
  double stepperMinimum;
};

// In the order in which the properties are registered.
extern const PropertyDescriptor PropertyDescriptors[PropertyCount];

// The descriptor of a property id; null for an id no property has.
const PropertyDescriptor* FindProperty(int32_t id);

constexpr double UnitMinimum = 0.0;
constexpr double UnitMaximum = 1.0;
constexpr double UnitStep = 0.01;
// A stepped mix or feedback closer to 0 than this is stored as exactly 0.
constexpr double UnitSnap = 1e-6;
constexpr int32_t OrderStep = 2;
constexpr int32_t MinimumOrderRequest = 1;
constexpr int32_t MaximumOrder = 10;  // five second-order sections
