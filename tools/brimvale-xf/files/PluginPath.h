#pragma once

#include <string>

namespace cli {

// Where the module is: the --plugin option if given, else the environment variable
// BRIMVALE_XF_PLUGIN, else Brimvale-XF.so next to this executable (the build tree), else
// ../lib/brimvale-xf/ beside it (an installed tree).
std::string FindPlugin(const std::string& option);

// A file installed with this program: next to the executable (the build tree), else in
// ../lib/brimvale-xf/ beside it (an installed tree). When neither exists, the first.
std::string FindBesideProgram(const std::string& name);

}  // namespace cli
