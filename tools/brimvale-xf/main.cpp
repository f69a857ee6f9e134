// brimvale-xf: a command-line host for the Brimvale-XF filter module. It loads the module
// through its three exports and drives it only through the effect interface.
//
// Standard output carries data only (audio for "-", info, response tables); every report
// goes to standard error. Exit statuses: CliError.h. Each command registers its own options
// (commands/Command.h).

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "CliError.h"
#include "Commands.h"
#include "Program.h"
#include "Report.h"
#include "UsageMessage.h"

int main(int argc, char** argv) {
  CLI::App app;
  cli::DescribeProgram(app);
  std::vector<std::unique_ptr<cli::Command>> commands;
  for (const auto make :
       {cli::InfoCommand, cli::ApplyCommand, cli::ResponseCommand, cli::GenerateCommand,
        cli::HelpCommand, cli::CompletionCommand, cli::ManualCommand}) {
    commands.push_back(make());
  }
  std::vector<const CLI::App*> chosen;
  for (const auto& command : commands) chosen.push_back(&command->Register(app));

  if (argc <= 1) {
    std::fputs(app.help().c_str(), stderr);
    return cli::ExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --help-all, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::fprintf(stderr, "brimvale-xf: %s\n", cli::UsageMessage(app, e, arguments).c_str());
    return cli::ExitUsage;
  }
  try {
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (*chosen[i]) return commands[i]->Run();
    }
  } catch (...) {
    return cli::ReportFailure(std::current_exception());
  }
  return cli::ExitUsage;
}
