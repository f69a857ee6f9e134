/*
 * Prints a module's name, version and path, then its pins and its property table. The name and pin
 * counts come from the module's default properties, before an instance exists, while the pin names
 * and property table need the loaded instance.
 */
#include <cstdio>

#include "CliError.h"
#include "Commands.h"
#include "EffectHost.h"
#include "PluginPath.h"
#include "PropertyView.h"

namespace cli {

int RunInfo(const InfoOptions& options) {
  const hostkit::ModuleLibrary module(FindPlugin(options.plugin));
  char name[13] = {};
  int32_t code = 0;
  DefaultProps props{};
  module.defaultProps()(name, &code, &props);
  const auto version = module.VersionRecord();
  // A key absent from the version record prints as "unknown" instead of ending the command.
  const auto field = [&](const char* key) {
    const auto found = version.find(key);
    return found != version.end() ? found->second : std::string("unknown");
  };
  std::printf("%s %s (%s)\n", name, field("FileVersion").c_str(), module.path().c_str());

  hostkit::EffectHost host(module);
  ZelEffect* effect = host.Load();
  if (effect == nullptr) throw RunError("the module made no instance");
  std::printf("\npins\n");
  for (int32_t direction = 0; direction <= 1; ++direction) {
    const int32_t count = direction == 0 ? props.inputPinCount : props.outputPinCount;
    for (int32_t pin = 0; pin < count; ++pin) {
      char pinName[64] = {};
      effect->GetPinName(pin, direction, pinName);
      std::printf("  %-6s %d  %s\n", direction == 0 ? "input" : "output", pin, pinName);
    }
  }
  // Registration comes before ReadPropertyTable, which reads the properties through the same host.
  effect->RegisterProperties();
  std::printf("\nproperties\n%s",
              hostkit::FormatPropertyTable(hostkit::ReadPropertyTable(host)).c_str());
  return ExitOk;
}

}  // namespace cli
