#pragma once

namespace CLI {
class App;
}

namespace cli {

// The program's own line of the help: its name, what it does, --version, the examples and
// the exit statuses of the help's footer; and that a command must be given.
void DescribeProgram(CLI::App& app);

}  // namespace cli
