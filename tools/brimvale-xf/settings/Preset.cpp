/*
 * Turns a JSON settings file into the same NAME=VALUE texts the command line takes, and writes an
 * instance's settings back as such a file. Reading does not judge the settings itself: it renders
 * each key as text and passes that to PropertySettings::Parse, so presets and --set obey one set
 * of rules. Writing takes its values from PropertySettings::ReadFrom and gives each kind the JSON
 * form that the reader turns back into text.
 */
#include "Preset.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "CliError.h"
#include "FileReplacement.h"
#include "PropertySettings.h"

namespace cli {

namespace {

std::string Number(const nlohmann::json& value) {
  if (!value.is_number()) throw UsageError("needs a number");
  char text[32];
  // Seventeen significant digits bring back the same double when the text is parsed, and 800 still
  // comes out as plain "800".
  std::snprintf(text, sizeof text, "%.17g", value.get<double>());
  return text;
}

// The --set text for one key of the preset; throws UsageError with the reason alone.
std::string SettingText(const std::string& name, const nlohmann::json& value) {
  if (value.is_array()) {
    if (value.size() != 2) throw UsageError("needs [MIN, MAX]");
    return name + "=" + Number(value[0]) + ":" + Number(value[1]);
  }
  // The property's kind is not looked at here: "cutoff": true becomes "cutoff=on", which Parse
  // then refuses as not a number.
  if (value.is_boolean()) return name + (value.get<bool>() ? "=on" : "=off");
  return name + "=" + Number(value);
}

// The parser's account of where the text stops being JSON, without its error codes:
// "at line 2, column 1: unexpected end of input; expected '}'".
std::string JsonProblem(const nlohmann::json::exception& e) {
  std::string text = e.what();
  if (const auto at = text.find("at line"); at != std::string::npos) {
    const std::string where = text.substr(at, text.find(':', at) - at);
    const auto dash = text.find(" - ", at);
    return where + ": " + (dash != std::string::npos ? text.substr(dash + 3) : "syntax error");
  }
  if (const auto bracket = text.find("] "); bracket != std::string::npos) {
    text = text.substr(bracket + 2);
  }
  return text;
}

}  // namespace

std::vector<std::string> ReadPreset(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw InputError("cannot read preset '" + path + "': " + std::strerror(errno));
  nlohmann::json preset;
  try {
    preset = nlohmann::json::parse(file);
  } catch (const nlohmann::json::exception& e) {
    throw InputError("cannot read preset '" + path + "': not JSON " + JsonProblem(e));
  }
  if (!preset.is_object()) {
    throw InputError("preset '" + path + "' is not a JSON object of settings");
  }
  std::vector<std::string> texts;
  for (const auto& [name, value] : preset.items()) {
    // Names are checked, and values parsed, as any --set; the message names the key.
    try {
      texts.push_back(SettingText(name, value));
      // The result is thrown away: parsing one key at a time is what ties a bad value to its key.
      // {"order": 2.5} gives "order=2.5", and once the lead below is cut the reason reads "'2.5'
      // is not a whole number".
      PropertySettings::Parse({texts.back()});
    } catch (const UsageError& e) {
      std::string reason = e.what();
      const std::string lead = "--set " + name + ": ";
      if (reason.starts_with(lead)) reason = reason.substr(lead.size());
      throw UsageError("preset '" + path + "', key '" + name + "': " + reason);
    }
  }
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
  // The whole text exists before the replacement is opened, so a failure while reading the
  // instance leaves path untouched.
  const std::string text = StoredSettingsJson(effect).dump(2) + "\n";
  FileReplacement file(path);
  file.Write(text.data(), text.size());
  file.Commit();
}

}  // namespace cli
