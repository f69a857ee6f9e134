#pragma once

#include <string>

namespace CLI {
class App;
}

namespace cli {

// The manual page (roff, section 1), made from the program's own command-line definition
// (each command, its options, their values and defaults, the examples and exit statuses of
// the help's footers) and the sections that explain what no option says: formats, streams,
// how files are replaced, the environment. Every option appears as a paragraph that man
// fills to the reader's width, so no line of the page needs more than 80 columns.
std::string ManualPage(const CLI::App& app);

}  // namespace cli
