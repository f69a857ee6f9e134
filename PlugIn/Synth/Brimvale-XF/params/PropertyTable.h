#pragma once

#include "../filter/Biquad.h"
#include "../host/PlugIn.h"
#include "PropertyId.h"

// Cutoff, Q and gain: a value property and a range property over the same three fields.
// A range has no storage of its own: its triple is the two limits and the value, so every
// change of the value announces the value property and then the range property.
struct RangedProperty {
  PropertyId valueId;
  PropertyId rangeId;
  double PlugIn::*value;
  double PlugIn::*minimum;
  double PlugIn::*maximum;
  double lowestMinimum;          // bound of the range's minimum
  double highestMaximum;         // bound of the range's maximum
  void (PlugIn::*afterStore)();  // keeps a derived field in step, or null
};

// Mix and feedback: a double in 0 … 1, stepped by UnitStep.
struct UnitProperty {
  PropertyId id;
  double PlugIn::*value;
};

extern const RangedProperty CutoffProperty;
extern const RangedProperty QProperty;
extern const RangedProperty GainProperty;
extern const UnitProperty MixProperty;
extern const UnitProperty FeedbackProperty;

constexpr double UnitStep = 0.01;
// A stepped mix or feedback closer to 0 than this is stored as exactly 0.
constexpr double UnitSnap = 1e-6;
constexpr int32_t OrderStep = 2;
constexpr int32_t MinimumOrderRequest = 1;
constexpr int32_t MaximumOrder = 2 * MaxSections;
