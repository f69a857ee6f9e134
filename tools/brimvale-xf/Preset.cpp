/*
 * Converts between JSON presets and the NAME=VALUE texts that PropertySettings parses. Reading
 * turns each member of the object into one text and has the whole list parsed before returning it.
 * Saving takes the settings from the effect and writes them in the JSON shapes that reading
 * accepts.
 */
#include "Preset.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "CliError.h"
#include "FileReplacement.h"
#include "PropertySettings.h"

namespace cli {

namespace {

std::string Number(const nlohmann::json& value, const std::string& name) {
  if (!value.is_number()) throw UsageError("preset: '" + name + "' needs a number");
  // 17 significant digits bring back the same double when the text is parsed again.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value.get<double>());
  return text;
}

}  // namespace

std::vector<std::string> ReadPreset(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw InputError("cannot read preset '" + path + "'");
  nlohmann::json preset;
  try {
    preset = nlohmann::json::parse(file);
  } catch (const nlohmann::json::exception& e) {
    throw InputError("cannot read preset '" + path + "': " + e.what());
  }
  if (!preset.is_object()) throw InputError("preset '" + path + "' is not a JSON object");
  std::vector<std::string> texts;
  for (const auto& [name, value] : preset.items()) {
    if (value.is_array()) {
      if (value.size() != 2) throw UsageError("preset: '" + name + "' needs [MIN, MAX]");
      // For example, "cutoff-range": [20, 8000] becomes "cutoff-range=20:8000".
      texts.push_back(name + "=" + Number(value[0], name) + ":" + Number(value[1], name));
    } else if (value.is_boolean()) {
      texts.push_back(name + (value.get<bool>() ? "=on" : "=off"));
    } else {
      texts.push_back(name + "=" + Number(value, name));
    }
  }
  // Names are checked, and values parsed, as any --set.
  PropertySettings::Parse(texts);
  return texts;
}

nlohmann::json StoredSettingsJson(ZelEffect* effect) {
  nlohmann::json settings = nlohmann::json::object();
  for (const StoredSetting& setting : PropertySettings::ReadFrom(effect)) {
    switch (setting.kind) {
      case SettingKind::Range:
        settings[setting.name] = {setting.first, setting.second};
        break;
      case SettingKind::Switch:
        settings[setting.name] = setting.first != 0;
        break;
      case SettingKind::Order:
        // As an integer the order is dumped as 4, not 4.0.
        settings[setting.name] = static_cast<int>(setting.first);
        break;
      case SettingKind::Value:
        settings[setting.name] = setting.first;
        break;
    }
  }
  return settings;
}

void SavePreset(const std::string& path, ZelEffect* effect) {
  // The text is complete before the FileReplacement is constructed, so a failure while reading the
  // settings leaves the destination alone.
  const std::string text = StoredSettingsJson(effect).dump(2) + "\n";
  FileReplacement file(path);
  file.Write(text.data(), text.size());
  file.Commit();
}

}  // namespace cli
