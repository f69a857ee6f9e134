#pragma once

#include <string>
#include <vector>

#include "ModuleLibrary.h"
#include "PropertyView.h"

namespace pyhost {

struct PinName {
  std::string direction;  // "input" or "output"
  int index = 0;
  std::string name;
};

// What a host learns of a module before filtering: its name, version, pins and property
// table (with the defaults of a fresh instance), and the text `brimvale-xf info` prints.
struct ModuleDescription {
  std::string name;
  std::string version;
  std::string path;
  std::vector<PinName> pins;
  std::vector<hostkit::PropertyRow> properties;
  std::string text;
};

// Throws std::runtime_error when the module makes no instance.
ModuleDescription DescribeModule(const hostkit::ModuleLibrary& module);

}  // namespace pyhost
