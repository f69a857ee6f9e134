/*
 * Describes a module in two stages: the name, pin counts and version come from the library, while
 * the pin names and property table come from an instance loaded into a local host. The printable
 * text is built up beside the structured fields from the same values, so a change to one usually
 * needs the other.
 */
#include "ModuleDescription.h"

#include <cstdio>
#include <stdexcept>

#include "EffectHost.h"
#include "host/DefaultProps.h"
#include "host/ZelEffect.h"

namespace pyhost {

ModuleDescription DescribeModule(const hostkit::ModuleLibrary& module) {
  ModuleDescription description;
  char name[13] = {};
  int32_t code = 0;
  DefaultProps props{};
  module.defaultProps()(name, &code, &props);
  description.name = name;
  const auto version = module.VersionRecord();
  const auto found = version.find("FileVersion");
  description.version = found != version.end() ? found->second : "unknown";
  description.path = module.path();

  hostkit::EffectHost host(module);
  ZelEffect* effect = host.Load();
  if (effect == nullptr) throw std::runtime_error("the module made no instance");
  description.text =
      description.name + " " + description.version + " (" + description.path + ")\n\npins\n";
  char line[128];
  for (int32_t direction = 0; direction <= 1; ++direction) {
    const int32_t count = direction == 0 ? props.inputPinCount : props.outputPinCount;
    for (int32_t pin = 0; pin < count; ++pin) {
      char pinName[64] = {};
      effect->GetPinName(pin, direction, pinName);
      const PinName entry{direction == 0 ? "input" : "output", pin, pinName};
      // Padding to six characters lines up input with output. A 63-character name and a ten-digit
      // pin number make 85 characters with the newline, within the 128 of the buffer.
      std::snprintf(line, sizeof line, "  %-6s %d  %s\n", entry.direction.c_str(), pin,
                    entry.name.c_str());
      description.text += line;
      description.pins.push_back(entry);
    }
  }
  effect->RegisterProperties();
  description.properties = hostkit::ReadPropertyTable(host);
  description.text += "\nproperties\n" + hostkit::FormatPropertyTable(description.properties);
  return description;
}

}  // namespace pyhost
