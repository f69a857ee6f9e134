/*
 * Registers the options that several commands share and later joins the collected settings into
 * one list. The Add functions bind CLI11 to the caller's own strings and vectors, so those must
 * outlive the parse, and MergedSettings is meaningful only after it. The names shown in the help
 * are built from the host kit's table, so the text follows that table.
 */
#include "CommonOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string>

#include "Preset.h"
#include "SettingRequests.h"

namespace cli {

void AddPluginOption(CLI::App& command, std::string& path) {
  command
      .add_option("--plugin", path,
                  "Module to load (default: $BRIMVALE_XF_PLUGIN, else Brimvale-XF.so next to "
                  "this program)")
      ->type_name("PATH");
}

namespace {

// The help says the ranges are applied first: the table's order.
constexpr bool RangesComeFirst() {
  bool others = false;
  for (const hostkit::SettableProperty& settable : hostkit::SettableProperties) {
    const bool range = settable.kind == hostkit::SettingKind::Range;
    // One range after another kind is enough to fail. The static_assert evaluates this while
    // compiling, so reordering the table that way stops the build instead of leaving the help
    // untrue.
    if (range && others) return false;
    others |= !range;
  }
  return true;
}
static_assert(RangesComeFirst());

}  // namespace

std::string SettingNames(bool ranges, const std::string& last) {
  std::vector<std::string> names;
  for (const hostkit::SettableProperty& settable : hostkit::SettableProperties) {
    if ((settable.kind == hostkit::SettingKind::Range) == ranges) names.push_back(settable.cliName);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // For three names a, b, c and a last of " or ", this gives "a, b or c"; a single name gets no
    // separator.
    if (i > 0) text += i + 1 == names.size() ? last : ", ";
    text += names[i];
  }
  return text;
}

void AddSettingOptions(CLI::App& command, SettingOptions& options) {
  const std::string values = SettingNames(false);
  command
      .add_option("--set", options.set,
                  values + ", or " + SettingNames(true) +
                      " as MIN:MAX; once per setting. Applied ranges first, then " + values)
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

const CLI::Validator& Decimal() {
  static const CLI::Validator decimal(
      [](std::string& text) {
        const std::size_t first = text.starts_with('+') || text.starts_with('-') ? 1 : 0;
        const bool digits =
            text.size() > first && text.find_first_not_of("0123456789", first) == std::string::npos;
        if (digits) {
          // The last character is kept even when it is a zero: "000" becomes "0", not an empty
          // text. The sign stays too: for "-007", first is 1 and kept is 3, so two characters go
          // and "-7" remains.
          const std::size_t kept = std::min(text.find_first_not_of('0', first), text.size() - 1);
          text.erase(first, kept - first);
        }
        return std::string();  // never refuses: the conversion judges the value
      },
      "", "DECIMAL");
  return decimal;
}

std::vector<std::string> MergedSettings(const SettingOptions& options) {
  std::vector<std::string> settings;
  if (!options.preset.empty()) settings = ReadPreset(options.preset);
  settings.insert(settings.end(), options.set.begin(), options.set.end());
  return settings;
}

}  // namespace cli
