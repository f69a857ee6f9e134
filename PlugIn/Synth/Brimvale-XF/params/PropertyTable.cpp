#include "PropertyTable.h"

#include "EditorRecords.h"
#include "PinTypeRecord.h"
#include "PropertyRecord.h"

// Order's stepper minimum is 1 although the order rule never stores less than 2.
const PropertyDescriptor PropertyDescriptors[PropertyCount] = {
    {PropQ, "Quality Fact Val", PropertyKind::Value, ValueDouble, 8, EditorLimits, &QProperty, 0, 0,
     0},
    {PropQRange, "Q Fact Range (min - max - val)", PropertyKind::Range, ValueTriple, 24, EditorText,
     &QProperty, 0, 0, 0},
    {PropCutoff, "Cutoff Freq Val [Hz]", PropertyKind::Value, ValueDouble, 8, EditorLimits,
     &CutoffProperty, 0, 0, 0},
    {PropCutoffRange, "Cutoff Freq Range (min - max - val)", PropertyKind::Range, ValueTriple, 24,
     EditorText, &CutoffProperty, 0, 0, 0},
    {PropGain, "Gain Val [dB]", PropertyKind::Value, ValueDouble, 8, EditorLimits, &GainProperty, 0,
     0, 0},
    {PropGainRange, "Gain Range (min - max -val)", PropertyKind::Range, ValueTriple, 24, EditorText,
     &GainProperty, 0, 0, 0},
    {PropOrder, "Order", PropertyKind::Order, ValueInt, 4, EditorStepper, nullptr, 4, MaximumOrder,
     MinimumOrderRequest},
    {PropFeedback, "Feedback", PropertyKind::Unit, ValueDouble, 8, EditorStepper, nullptr, 0,
     UnitMaximum, UnitMinimum},
    {PropMix, "Mix", PropertyKind::Unit, ValueDouble, 8, EditorStepper, nullptr, 0, UnitMaximum,
     UnitMinimum},
    {PropMute, "Mute", PropertyKind::Switch, ValueSwitch, 4, EditorSwitch, nullptr, 0, 0, 0},
    {PropBypass, "Bypass", PropertyKind::Switch, ValueSwitch, 4, EditorSwitch, nullptr, 0, 0, 0},
    {PropPinType, "Pin Type", PropertyKind::PinType, ValuePinType, sizeof(PinTypeRecord), 0,
     nullptr, 0, 0, 0},
};

const PropertyDescriptor* FindProperty(int32_t id) {
  for (const PropertyDescriptor& descriptor : PropertyDescriptors) {
    if (descriptor.id == id) return &descriptor;
  }
  return nullptr;
}
