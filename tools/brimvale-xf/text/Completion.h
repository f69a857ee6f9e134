#pragma once

#include <string>

namespace CLI {
class App;
}

namespace cli {

// A bash completion script for the program, made from its own command-line definition:
// the commands, each command's options, and the fixed words some options take.
std::string BashCompletion(const CLI::App& app);

}  // namespace cli
