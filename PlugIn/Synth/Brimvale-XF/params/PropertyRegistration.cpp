// Describes the twelve properties to the host, one code-27 call each, in the order hosts
// list them.

#include <cstring>
#include <iterator>

#include "../host/PlugIn.h"
#include "../host/ZeroFilled.h"
#include "EditorRecords.h"
#include "PropertyRecord.h"
#include "PropertyTable.h"

namespace {

struct Registration {
  const char* label;
  PropertyId id;
  int32_t valueType;
  int32_t valueSize;
  int32_t editorKind;              // 0: none
  const RangedProperty* limitsOf;  // LimitsEditor: whose limits it shows
  double stepperMaximum;           // StepperEditor
  double stepperMinimum;
};

// Order's stepper minimum is 1 although the order rule never stores less than 2.
const Registration registrations[] = {
    {"Quality Fact Val", PropQ, ValueDouble, 8, EditorLimits, &QProperty, 0, 0},
    {"Q Fact Range (min - max - val)", PropQRange, ValueTriple, 24, EditorText, nullptr, 0, 0},
    {"Cutoff Freq Val [Hz]", PropCutoff, ValueDouble, 8, EditorLimits, &CutoffProperty, 0, 0},
    {"Cutoff Freq Range (min - max - val)", PropCutoffRange, ValueTriple, 24, EditorText, nullptr,
     0, 0},
    {"Gain Val [dB]", PropGain, ValueDouble, 8, EditorLimits, &GainProperty, 0, 0},
    {"Gain Range (min - max -val)", PropGainRange, ValueTriple, 24, EditorText, nullptr, 0, 0},
    {"Order", PropOrder, ValueInt, 4, EditorStepper, nullptr, 10.0, 1.0},
    {"Feedback", PropFeedback, ValueDouble, 8, EditorStepper, nullptr, 1.0, 0.0},
    {"Mix", PropMix, ValueDouble, 8, EditorStepper, nullptr, 1.0, 0.0},
    {"Mute", PropMute, ValueSwitch, 4, EditorSwitch, nullptr, 0, 0},
    {"Bypass", PropBypass, ValueSwitch, 4, EditorSwitch, nullptr, 0, 0},
    {"Pin Type", PropPinType, ValuePinType, sizeof(PinTypeRecord), 0, nullptr, 0, 0},
};

union AnyEditor {
  StepperEditor stepper;
  SwitchEditor toggle;
  LimitsEditor limits;
  TextEditor text;
};

void FillEditor(AnyEditor& editor, const Registration& row, const PlugIn& plugin) {
  switch (row.editorKind) {
    case EditorStepper:
      editor.stepper.editorKind = EditorStepper;
      editor.stepper.editorSize = sizeof(StepperEditor);
      editor.stepper.flag = 1;
      editor.stepper.maximum = row.stepperMaximum;
      editor.stepper.minimum = row.stepperMinimum;
      break;
    case EditorSwitch:
      editor.toggle.editorKind = EditorSwitch;
      editor.toggle.editorSize = sizeof(SwitchEditor);
      std::strcpy(editor.toggle.onText, "ON");
      std::strcpy(editor.toggle.offText, "OFF");
      break;
    case EditorLimits:
      editor.limits.editorKind = EditorLimits;
      editor.limits.editorSize = sizeof(LimitsEditor);
      editor.limits.maximum = plugin.*(row.limitsOf->maximum);
      editor.limits.minimum = plugin.*(row.limitsOf->minimum);
      editor.limits.flag = 1;
      break;
    case EditorText:
      editor.text.editorKind = EditorText;
      editor.text.editorSize = sizeof(TextEditor);
      editor.text.secondByte = 2;
      editor.text.lastWord = 50;
      break;
  }
}

}  // namespace

void PlugIn::RegisterProperties() {
  const Registration& last = registrations[std::size(registrations) - 1];
  for (const Registration& row : registrations) {
    auto record = ZeroFilled<PropertyRecord>();
    auto editor = ZeroFilled<AnyEditor>();
    std::strncpy(record.label, row.label, sizeof record.label - 1);
    record.active = 1;
    record.valueType = row.valueType;
    record.valueSize = row.valueSize;
    record.propertyId = row.id;
    if (row.editorKind != 0) {
      FillEditor(editor, row, *this);
      record.editor = &editor;
    }
    const int32_t flag = &row == &last ? 0 : 1;
    CallHost(HostRegisterProperty, flag, reinterpret_cast<intptr_t>(&record));
  }
}
