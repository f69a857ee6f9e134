#pragma once

#include <memory>
#include <string>

#include "ModuleLibrary.h"

namespace pyhost {

// Where the extension finds Brimvale-XF.so: the file BRIMVALE_XF_PLUGIN names, else the
// module installed beside the extension (an installed package), else the module this build
// made.
std::string LocateModule();

// The module, opened on first use and kept open while anything made from it lives. A
// failed load is not remembered: the next call tries again. Throws hostkit::ModuleError.
std::shared_ptr<const hostkit::ModuleLibrary> SharedModule();

// The path of the module SharedModule holds, or before it has loaded one, LocateModule().
std::string ModulePath();

}  // namespace pyhost
