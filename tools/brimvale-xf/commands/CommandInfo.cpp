/*
 * Reports what the module says of itself once the user's settings are in force, as text or as one
 * JSON document on stdout. Name and pin counts come from the module's default properties, while
 * pin names, property values and stored settings need a live instance. That instance is therefore
 * loaded, its properties are registered and the settings applied before anything is read back.
 * Both output forms are built from the same pin lists and property table, so they describe the
 * same state.
 */
#include <CLI/CLI.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "CliError.h"
#include "Commands.h"
#include "CommonOptions.h"
#include "EffectHost.h"
#include "PluginPath.h"
#include "Preset.h"
#include "PropertySettings.h"
#include "PropertyView.h"
#include "Report.h"

namespace cli {

namespace {

class Info final : public Command {
 public:
  CLI::App& Register(CLI::App& program) override {
    CLI::App& command = *program.add_subcommand(
        "info",
        "Show the module's name, version, pins and properties as a host sees them (after "
        "--set)");
    AddSettingOptions(command, settings_);
    command.add_flag("--json", options_.json, "Print it as JSON");
    command
        .add_option("--save-preset", options_.savePreset,
                    "Write the settings in force to FILE (JSON)")
        ->type_name("FILE");
    AddPluginOption(command, options_.plugin);
    command.footer(
        "Examples:\n"
        "  brimvale-xf info --json\n"
        "  brimvale-xf info --set cutoff=800 --set q=4 --save-preset warm.json");
    return command;
  }

  // The settings can be merged only now, since the parser fills settings_ after Register has
  // returned.
  int Run() override {
    options_.settings = MergedSettings(settings_);
    return RunInfo(options_);
  }

 private:
  InfoOptions options_;
  SettingOptions settings_;
};

}  // namespace

std::unique_ptr<Command> InfoCommand() {
  return std::make_unique<Info>();
}

int RunInfo(const InfoOptions& options) {
  // Declared before the host so that it is destroyed after it: the instance runs code from this
  // library.
  const hostkit::ModuleLibrary module(FindPlugin(options.plugin));
  // Zeroed, so a name of up to 12 characters is terminated even if the module writes no final
  // zero.
  char name[13] = {};
  int32_t code = 0;
  DefaultProps props{};
  module.defaultProps()(name, &code, &props);
  const auto version = module.VersionRecord();
  // A key absent from the version record yields "unknown" instead of ending the command.
  const auto field = [&](const char* key) {
    const auto found = version.find(key);
    return found != version.end() ? found->second : std::string("unknown");
  };
  const PropertySettings settings = PropertySettings::Parse(options.settings);
  hostkit::EffectHost host(module);
  ZelEffect* effect = host.Load();
  if (effect == nullptr) throw RunError("the module made no instance");
  effect->RegisterProperties();
  for (const std::string& line : settings.ApplyTo(host)) SayOnce(line);
  // Saved from the instance rather than from the options, so the preset holds the values after the
  // settings were applied.
  if (!options.savePreset.empty()) SavePreset(options.savePreset, effect);

  // Indexed by the direction number that GetPinName takes: 0 for inputs, 1 for outputs.
  std::vector<std::string> pins[2];
  for (int32_t direction = 0; direction <= 1; ++direction) {
    const int32_t count = direction == 0 ? props.inputPinCount : props.outputPinCount;
    for (int32_t pin = 0; pin < count; ++pin) {
      // Cleared for each pin, so a name the module leaves unwritten is empty and not the previous
      // pin's.
      char pinName[64] = {};
      effect->GetPinName(pin, direction, pinName);
      pins[direction].push_back(pinName);
    }
  }
  const auto table = hostkit::ReadPropertyTable(host);
  if (options.json) {
    nlohmann::json properties = nlohmann::json::array();
    for (const hostkit::PropertyRow& row : table) {
      nlohmann::json entry = {{"id", row.id},       {"label", row.label},   {"type", row.type},
                              {"value", row.value}, {"editor", row.editor}, {"live", row.live}};
      // A property without a limit has no such key in its entry, rather than a null.
      if (row.minimum) entry["minimum"] = *row.minimum;
      if (row.maximum) entry["maximum"] = *row.maximum;
      properties.push_back(entry);
    }
    const nlohmann::json document = {{"name", name},
                                     {"version", field("FileVersion")},
                                     {"module", module.path()},
                                     {"inputs", pins[0]},
                                     {"outputs", pins[1]},
                                     {"properties", properties},
                                     {"settings", StoredSettingsJson(effect)}};
    // The whole text is built before printing starts, so if dump throws, as it does on a string
    // that is not valid UTF-8, stdout has received no partial document.
    std::printf("%s\n", document.dump(2).c_str());
    return ExitOk;
  }
  std::printf("%s %s (%s)\n", name, field("FileVersion").c_str(), module.path().c_str());
  std::printf("\npins\n");
  for (int32_t direction = 0; direction <= 1; ++direction) {
    for (std::size_t pin = 0; pin < pins[direction].size(); ++pin) {
      std::printf("  %-6s %zu  %s\n", direction == 0 ? "input" : "output", pin,
                  pins[direction][pin].c_str());
    }
  }
  std::printf("\nproperties\n%s", hostkit::FormatPropertyTable(table).c_str());
  return ExitOk;
}

}  // namespace cli
