// Describes the twelve properties to the host, one code-27 call each, in the order hosts
// list them.

#include "PropertyRegistration.h"

#include <cstring>
#include <iterator>

#include "EditorRecords.h"
#include "PropertyRecord.h"
#include "PropertyTable.h"
#include "ZeroFilled.h"

namespace {

// Storage for whichever editor a row needs, large enough for the 572-byte switch editor. The kind
// and size at the front of each member tell the host which one is present.
union AnyEditor {
  StepperEditor stepper;
  SwitchEditor toggle;
  LimitsEditor limits;
  TextEditor text;
};

// Expects a zero-filled editor, because fields whose constant is 0 are not written here.
// editorSize is the size of the chosen member, not of the union.
void FillEditor(AnyEditor& editor, const PropertyDescriptor& row,
                const FilterParameters& parameters) {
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
      // Taken from the current parameters, not the row's defaults: cutoff shows 8000 and 80 only
      // until its range is changed.
      editor.limits.maximum = (parameters.*row.ranged->field).maximum;
      editor.limits.minimum = (parameters.*row.ranged->field).minimum;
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

void RegisterProperties(const FilterParameters& parameters, PropertyHost& host) {
  const PropertyDescriptor& last = PropertyDescriptors[std::size(PropertyDescriptors) - 1];
  for (const PropertyDescriptor& row : PropertyDescriptors) {
    // Fresh records for each row keep one property's label tail or editor pointer out of the next.
    auto record = ZeroFilled<PropertyRecord>();
    auto editor = ZeroFilled<AnyEditor>();
    std::strncpy(record.label, row.label, sizeof record.label - 1);
    record.active = 1;
    record.valueType = row.valueType;
    record.valueSize = row.valueSize;
    record.propertyId = row.id;
    if (row.editorKind != 0) {
      FillEditor(editor, row, parameters);
      // Points at a local of this iteration, which is enough because Register is synchronous.
      record.editor = &editor;
    }
    // The flag is 0 only for the final row, recognised by its address: eleven calls pass 1, then
    // Pin Type passes 0.
    host.Register(&row == &last ? 0 : 1, record);
  }
}

void SendLiveUpdates(PropertyHost& host, uint8_t live) {
  // One record serves all six updates (ids 3, 8, 5, 7, 4, 9); only the id changes, and the mask
  // keeps the host from applying the zeroed fields.
  auto update = ZeroFilled<PropertyRecord>();
  update.live = live;
  for (const RangedProperty* property : ModulatedProperties) {
    for (PropertyId id : {property->valueId, property->rangeId}) {
      update.propertyId = id;
      host.Update(UpdateLive, update);
    }
  }
}
