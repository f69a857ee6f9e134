#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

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

// The preset's settings, then the command line's, so that the latter win. Throws as
// ReadPreset does.
std::vector<std::string> MergedSettings(const SettingOptions& options);

// --no-dither's help: both commands that write audio take it.
inline constexpr const char* NoDitherHelp =
    "Do not dither outputs of 16 bits or fewer (TPDF, on by default)";

}  // namespace cli
