#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace cli {

// The options that several commands share, registered with one wording everywhere.

// --plugin PATH: the module to load (PluginPath.h).
void AddPluginOption(CLI::App& command, std::string& path);

// --set NAME=VALUE (any number) and --preset FILE, as given on the command line.
struct SettingOptions {
  std::vector<std::string> set;
  std::string preset;
};

void AddSettingOptions(CLI::App& command, SettingOptions& options);

// The --set names of the ranges (MIN:MAX), or of every other setting, from the host kit's
// table in the order the settings are applied, separated by ", " and the last by `last`.
std::string SettingNames(bool ranges, const std::string& last = ", ");

// The preset's settings, then the command line's, so that the latter win. Throws as
// ReadPreset does.
std::vector<std::string> MergedSettings(const SettingOptions& options);

// For every whole-number option (block, rate, length, channels...): its value read in
// decimal. The parser alone takes a leading 0 for octal ("044100" would be 18496 Hz and
// "010" eight, "09" no number at all); the zeros before a digit go first, so that the value
// means what it reads. "0x..." stays hexadecimal, as the parser reads it.
const CLI::Validator& Decimal();

// --no-dither's help: both commands that write audio take it.
inline constexpr const char* NoDitherHelp =
    "Do not dither outputs of 16 bits or fewer (TPDF, on by default)";

}  // namespace cli
