#pragma once

#include <cstdint>

#include "../filter/FilterParameters.h"
#include "../filter/SectionTypes.h"
#include "EditorRecords.h"
#include "PinTypeRecord.h"
#include "PropertyId.h"
#include "PropertyRecord.h"

// What each of the twelve properties is: one descriptor per property, read by get, set,
// step, registration and the instance's defaults alike. Each descriptor names the field of
// FilterParameters it stores into, so the rules never decide that by the property's id.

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
  ParameterRange FilterParameters::*field;
  double FilterParameters::*linear;  // 10^(value / 20), kept in step for a value in dB; or null
  double defaultValue;
  double defaultMinimum;
  double defaultMaximum;
  double lowestMinimum;   // bound of the range's minimum
  double highestMaximum;  // bound of the range's maximum
};

inline constexpr RangedProperty CutoffProperty{
    PropCutoff, PropCutoffRange, &FilterParameters::cutoff, nullptr, 440.0, 80.0, 8000.0,
    10.0,       20000.0};
inline constexpr RangedProperty QProperty{
    PropQ, PropQRange, &FilterParameters::q, nullptr, 1.5, 1.0, 5.0, 1.0, 20.0};
// In dB; the linear factor 10^(dB / 20) is kept beside the value.
inline constexpr RangedProperty GainProperty{PropGain,
                                             PropGainRange,
                                             &FilterParameters::gain,
                                             &FilterParameters::gainLinear,
                                             0.0,
                                             -12.0,
                                             12.0,
                                             -48.0,
                                             48.0};

// The properties whose reported values block processing may change while it runs, in the
// order in which they are marked live and back: each value, then its range.
inline constexpr const RangedProperty* ModulatedProperties[] = {&CutoffProperty, &GainProperty,
                                                                &QProperty};

constexpr double UnitMinimum = 0.0;
constexpr double UnitMaximum = 1.0;
constexpr double UnitStep = 0.01;
// A stepped mix or feedback closer to 0 than this is stored as exactly 0.
constexpr double UnitSnap = 1e-6;
constexpr int32_t OrderStep = 2;
constexpr int32_t MinimumOrderRequest = 1;
constexpr int32_t MaximumOrder = 2 * MaxSections;  // one second-order section per two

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
  // Switch and Order kinds: the integer stored; Unit kind: the double stored. Null otherwise.
  int32_t FilterParameters::*integer;
  double FilterParameters::*unit;
};

// In the order in which the properties are registered. Order's stepper minimum is 1 although
// the order rule never stores less than 2.
inline constexpr PropertyDescriptor PropertyDescriptors[PropertyCount] = {
    // id, label, kind, value type, bytes, editor, ranged, default, stepper max, stepper min,
    // integer field, unit field
    {PropQ, "Quality Fact Val", PropertyKind::Value, ValueDouble, 8, EditorLimits, &QProperty, 0, 0,
     0, nullptr, nullptr},
    {PropQRange, "Q Fact Range (min - max - val)", PropertyKind::Range, ValueTriple, 24, EditorText,
     &QProperty, 0, 0, 0, nullptr, nullptr},
    {PropCutoff, "Cutoff Freq Val [Hz]", PropertyKind::Value, ValueDouble, 8, EditorLimits,
     &CutoffProperty, 0, 0, 0, nullptr, nullptr},
    {PropCutoffRange, "Cutoff Freq Range (min - max - val)", PropertyKind::Range, ValueTriple, 24,
     EditorText, &CutoffProperty, 0, 0, 0, nullptr, nullptr},
    {PropGain, "Gain Val [dB]", PropertyKind::Value, ValueDouble, 8, EditorLimits, &GainProperty, 0,
     0, 0, nullptr, nullptr},
    {PropGainRange, "Gain Range (min - max -val)", PropertyKind::Range, ValueTriple, 24, EditorText,
     &GainProperty, 0, 0, 0, nullptr, nullptr},
    {PropOrder, "Order", PropertyKind::Order, ValueInt, 4, EditorStepper, nullptr, 4, MaximumOrder,
     MinimumOrderRequest, &FilterParameters::order, nullptr},
    {PropFeedback, "Feedback", PropertyKind::Unit, ValueDouble, 8, EditorStepper, nullptr, 0,
     UnitMaximum, UnitMinimum, nullptr, &FilterParameters::feedback},
    {PropMix, "Mix", PropertyKind::Unit, ValueDouble, 8, EditorStepper, nullptr, 0, UnitMaximum,
     UnitMinimum, nullptr, &FilterParameters::mix},
    {PropMute, "Mute", PropertyKind::Switch, ValueSwitch, 4, EditorSwitch, nullptr, 0, 0, 0,
     &FilterParameters::mute, nullptr},
    {PropBypass, "Bypass", PropertyKind::Switch, ValueSwitch, 4, EditorSwitch, nullptr, 0, 0, 0,
     &FilterParameters::bypass, nullptr},
    {PropPinType, "Pin Type", PropertyKind::PinType, ValuePinType, sizeof(PinTypeRecord), 0,
     nullptr, 0, 0, 0, nullptr, nullptr},
};

// The descriptor of a property id; null for an id no property has.
const PropertyDescriptor* FindProperty(int32_t id);
