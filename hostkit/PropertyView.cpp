/*
 * Turns the properties an EffectHost has collected into rows and prints them as an aligned text
 * table. ReadPropertyTable builds the rows in two passes, first from the host's stored
 * descriptions and then from the live instance through CurrentValue. DescribeEditor decodes the
 * raw editor bytes for both the table and EditorLimitsOf. FormatPropertyTable works on finished
 * rows alone and needs no instance.
 */
#include "PropertyView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "NumberText.h"
#include "RecordBytes.h"

namespace hostkit {

namespace {

std::string Number(double value) {
  return NumberText(value);
}

using hostkit::LoadBytes;

// A field that does not fit in the copied bytes reads as zero, so an editor record shorter than
// its kind implies yields 0 for a missing limit.
template <typename T>
T ReadAt(const std::vector<uint8_t>& bytes, std::size_t offset) {
  return offset + sizeof(T) <= bytes.size() ? LoadBytes<T>(bytes.data() + offset) : T{};
}

// Gives an empty text unless the whole field was copied. Within the field the text ends at the
// first NUL, or at size when there is none.
std::string TextAt(const std::vector<uint8_t>& bytes, std::size_t offset, std::size_t size) {
  if (offset + size > bytes.size()) return {};
  const char* text = reinterpret_cast<const char*>(bytes.data() + offset);
  return std::string(text, strnlen(text, size));
}

std::string TypeName(int32_t valueType) {
  switch (valueType) {
    case ValueInt:
      return "int";
    case ValueDouble:
      return "double";
    case ValueSwitch:
      return "switch";
    case ValuePinType:
      return "pin type";
    case ValueTriple:
      return "range";
    default:
      return "type " + std::to_string(valueType);
  }
}

// The first 32-bit integer of the record selects how the rest is read. Only limits and stepper
// editors fill minimum and maximum; EditorLimitsOf and FormatPropertyTable rely on both staying
// empty for the other kinds.
void DescribeEditor(const std::vector<uint8_t>& editor, PropertyRow& row) {
  row.editorKind = editor.empty() ? 0 : ReadAt<int32_t>(editor, 0);
  switch (row.editorKind) {
    case 0:
      row.editor = "none";
      break;
    case EditorLimits:
      row.editor = "limits";
      row.maximum = ReadAt<double>(editor, offsetof(LimitsEditor, maximum));
      row.minimum = ReadAt<double>(editor, offsetof(LimitsEditor, minimum));
      break;
    case EditorStepper:
      row.editor = "stepper";
      row.maximum = ReadAt<double>(editor, offsetof(StepperEditor, maximum));
      row.minimum = ReadAt<double>(editor, offsetof(StepperEditor, minimum));
      break;
    case EditorSwitch:
      row.editor = "switch " + TextAt(editor, offsetof(SwitchEditor, onText), 280) + "/" +
                   TextAt(editor, offsetof(SwitchEditor, offText), 280);
      break;
    case EditorText:
      row.editor = "text";
      break;
    default:
      row.editor = "kind " + std::to_string(row.editorKind);
      break;
  }
}

std::string CurrentValue(ZelEffect* effect, int32_t id, int32_t valueType) {
  // Large enough for any value format, whatever size the module registered.
  alignas(8) uint8_t buffer[sizeof(PinTypeRecord) + 64] = {};
  // "?" stands for no instance, for a GetProperty that returns 0 and, below, for a value type that
  // has no format here.
  if (effect == nullptr || effect->GetProperty(id, buffer) == 0) return "?";
  switch (valueType) {
    case ValueInt:
      return std::to_string(LoadBytes<int32_t>(buffer));
    case ValueSwitch: {
      const int32_t value = LoadBytes<int32_t>(buffer);
      // 0 shows as "off", 1 as "on", and another number keeps its value visible: 3 shows as "on
      // (3)".
      return value == 0 ? "off" : value == 1 ? "on" : "on (" + std::to_string(value) + ")";
    }
    case ValueDouble:
      return Number(LoadBytes<double>(buffer));
    case ValueTriple:
      // The three doubles lie at bytes 0, 8 and 16 as minimum, maximum and value, so 0, 1 and 0.5
      // show as "0 .. 1, 0.5".
      return Number(LoadBytes<double>(buffer)) + " .. " + Number(LoadBytes<double>(buffer + 8)) +
             ", " + Number(LoadBytes<double>(buffer + 16));
    case ValuePinType: {
      const auto record = LoadBytes<PinTypeRecord>(buffer);
      char text[48];
      // The longest result has 9 + 8 + 9 + 11 = 37 characters: the two fixed parts, eight hex
      // digits and a negative ten-digit length. It fits in the 48 bytes with its NUL.
      std::snprintf(text, sizeof text, "format 0x%02x, length %d", record.format, record.length);
      return text;
    }
    default:
      return "?";
  }
}

}  // namespace

std::vector<PropertyRow> ReadPropertyTable(EffectHost& host) {
  std::vector<PropertyRow> rows;
  for (int32_t id : host.registrationOrder()) {
    // at() finds every id, because the host adds an id to the order and to the map in the same
    // registration. The reference is used up within this pass, before the instance is asked for
    // anything.
    const PropertyDescription& description = host.properties().at(id);
    PropertyRow row;
    row.id = id;
    // A label may fill its array without a NUL, so the array's size bounds the search.
    row.label = std::string(description.record.label,
                            strnlen(description.record.label, sizeof description.record.label));
    row.valueType = description.record.valueType;
    row.type = TypeName(row.valueType);
    row.live = description.record.live != 0;
    DescribeEditor(description.editor, row);
    rows.push_back(std::move(row));
  }
  // Values are read after the descriptions: reading may make the module call back.
  for (PropertyRow& row : rows) row.value = CurrentValue(host.effect(), row.id, row.valueType);
  return rows;
}

std::optional<EditorRange> EditorLimitsOf(const EffectHost& host, int32_t id) {
  const auto found = host.properties().find(id);
  if (found == host.properties().end()) return std::nullopt;
  // A scratch row, used just to run the shared decoding; an unset limit afterwards means that the
  // editor has no range.
  PropertyRow row;
  DescribeEditor(found->second.editor, row);
  if (!row.minimum || !row.maximum) return std::nullopt;
  return EditorRange{*row.minimum, *row.maximum};
}

std::string FormatPropertyTable(const std::vector<PropertyRow>& rows) {
  // The columns start as wide as their headings, "label", "type" and "value", and grow to the
  // longest entry. This takes a full pass before the first line can be written.
  std::size_t labelWidth = 5, typeWidth = 4, valueWidth = 5;
  for (const PropertyRow& row : rows) {
    labelWidth = std::max(labelWidth, row.label.size());
    typeWidth = std::max(typeWidth, row.type.size());
    valueWidth = std::max(valueWidth, row.value.size());
  }
  std::string out;
  char line[1024];
  // The '*' widths are read as int, so the size_t values must be cast; passed as they are, they
  // would not match the format.
  std::snprintf(line, sizeof line, "%3s  %-*s  %-*s  %-*s  %s\n", "id", int(labelWidth), "label",
                int(typeWidth), "type", int(valueWidth), "value", "editor");
  out += line;
  for (const PropertyRow& row : rows) {
    std::string editor = row.editor;
    // The limits follow the editor's name and the live mark comes last, as in "limits 0 to 1
    // [live]". This column is not padded, so its length does not shift the others.
    if (row.minimum && row.maximum) {
      editor += " " + Number(*row.minimum) + " to " + Number(*row.maximum);
    }
    if (row.live) editor += "  [live]";
    std::snprintf(line, sizeof line, "%3d  %-*s  %-*s  %-*s  %s\n", row.id, int(labelWidth),
                  row.label.c_str(), int(typeWidth), row.type.c_str(), int(valueWidth),
                  row.value.c_str(), editor.c_str());
    out += line;
  }
  return out;
}

}  // namespace hostkit
