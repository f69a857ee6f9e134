#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "EffectHost.h"

namespace hostkit {

// One registered property as a host shows it: its description as registered and updated,
// and its current value as the instance reports it.
struct PropertyRow {
  int32_t id = 0;
  std::string label;
  int32_t valueType = 0;
  std::string type;   // "double", "int", "switch", "range", "pin type"
  std::string value;  // the current value, formatted
  int32_t editorKind = 0;
  std::string editor;             // "limits", "stepper", "switch", "text" or "none"
  std::optional<double> minimum;  // from a limits or stepper editor
  std::optional<double> maximum;
  bool live = false;
};

// Reads every registered property in registration order. Reading the pin type asks the
// host (code 9), so the host records one more call.
std::vector<PropertyRow> ReadPropertyTable(EffectHost& host);

// The minimum and maximum of a registered property's limits or stepper editor, as the host
// holds them; empty for a property without such an editor. Reads no value.
struct EditorRange {
  double minimum;
  double maximum;
};
std::optional<EditorRange> EditorLimitsOf(const EffectHost& host, int32_t id);

// One aligned line per property: id, label, type, value, limits and editor, live mark.
std::string FormatPropertyTable(const std::vector<PropertyRow>& rows);

}  // namespace hostkit
