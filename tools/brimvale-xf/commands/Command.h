#pragma once

namespace CLI {
class App;
}

namespace cli {

// One command of the program ("apply", "info", ...). It adds itself and its options to the
// program's command line, the parser writes the values into the command, and the one the
// user chose then runs.
class Command {
 public:
  virtual ~Command() = default;

  // Adds the command, its options, their help and its examples to `program`. Returns the
  // command's own CLI::App, which tells after parsing whether it was chosen. `program`
  // outlives the command.
  virtual CLI::App& Register(CLI::App& program) = 0;

  // Runs the command as parsed. Writes its data to stdout (info, response tables, "-"
  // outputs) and everything else to stderr, and returns the exit status; failures are
  // thrown (CliError.h).
  virtual int Run() = 0;
};

}  // namespace cli
