// help [COMMAND]: the program's help, or one command's, on stdout.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CliError.h"
#include "Commands.h"
#include "Nearest.h"
#include "UsageMessage.h"

namespace cli {

namespace {

class Help final : public Command {
 public:
  CLI::App& Register(CLI::App& program) override {
    program_ = &program;
    // The commands registered before this one, as the help lists them: "info, apply,
    // response or generate".
    const std::vector<std::string> names = CommandNames(program);
    std::string topics;
    for (std::size_t i = 0; i < names.size(); ++i) {
      topics += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    CLI::App& command = *program.add_subcommand("help", "Show this help, or a command's");
    command.add_option("COMMAND", topic_, topics)->type_name("COMMAND");
    command.footer("");
    return command;
  }

  int Run() override {
    if (topic_.empty()) {
      std::fputs(program_->help().c_str(), stdout);
      return ExitOk;
    }
    const std::vector<std::string> commands = CommandNames(*program_);
    if (std::find(commands.begin(), commands.end(), topic_) == commands.end()) {
      std::fprintf(stderr, "brimvale-xf: help: unknown command '%s'%s\n", topic_.c_str(),
                   DidYouMean(topic_, commands).c_str());
      return ExitUsage;
    }
    // As `brimvale-xf COMMAND --help` shows it: "Usage: brimvale-xf COMMAND ...".
    std::fputs(program_->get_subcommand(topic_)->help("brimvale-xf").c_str(), stdout);
    return ExitOk;
  }

 private:
  const CLI::App* program_ = nullptr;
  std::string topic_;
};

}  // namespace

std::unique_ptr<Command> HelpCommand() {
  return std::make_unique<Help>();
}

}  // namespace cli
