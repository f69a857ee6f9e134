#include "CommonOptions.h"

#include <CLI/CLI.hpp>

#include "Preset.h"

namespace cli {

void AddPluginOption(CLI::App& command, std::string& path) {
  command
      .add_option("--plugin", path,
                  "Module to load (default: $BRIMVALE_XF_PLUGIN, else Brimvale-XF.so next to "
                  "this program)")
      ->type_name("PATH");
}

void AddSettingOptions(CLI::App& command, SettingOptions& options) {
  command
      .add_option("--set", options.set,
                  "cutoff, q, gain, order, mix, feedback, mute, bypass, or cutoff-range, "
                  "q-range, gain-range as MIN:MAX; once per setting. Applied ranges first, then "
                  "order, cutoff, q, gain, mix, feedback, mute, bypass")
      ->type_name("NAME=VALUE")
      ->expected(1)
      // One value per --set: the words after it are files, not more settings.
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command
      .add_option("--preset", options.preset,
                  "Settings file (JSON, as --save-preset writes); --set wins over it")
      ->type_name("FILE");
}

std::vector<std::string> MergedSettings(const SettingOptions& options) {
  std::vector<std::string> settings;
  if (!options.preset.empty()) settings = ReadPreset(options.preset);
  settings.insert(settings.end(), options.set.begin(), options.set.end());
  return settings;
}

}  // namespace cli
