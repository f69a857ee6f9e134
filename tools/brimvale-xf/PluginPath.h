#pragma once

#include <string>

namespace cli {

// Where the module is: the --plugin option if given, else the environment variable
// BRIMVALE_XF_PLUGIN, else Brimvale-XF.so next to this executable (the build tree), else
// ../lib/brimvale-xf/ beside it (an installed tree).
std::string FindPlugin(const std::string& option);

}  // namespace cli
