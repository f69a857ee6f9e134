#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

namespace cli {

// The line for a command line that does not parse, in this program's words rather than
// the parser's: an unknown command or option with the nearest one, a value that does not
// convert with what the option takes, a missing argument with what it is, and where to
// read more ("see brimvale-xf apply --help"). arguments: the command line without the
// program's name.
std::string UsageMessage(const CLI::App& app, const CLI::ParseError& error,
                         const std::vector<std::string>& arguments);

// The visible commands' names, in the order of the help.
std::vector<std::string> CommandNames(const CLI::App& app);

}  // namespace cli
