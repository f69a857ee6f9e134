// completion, manual: hidden commands for the build, which print the bash completion script
// and the manual page made from the program's own command-line definition.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "CliError.h"
#include "Commands.h"
#include "Completion.h"
#include "Manual.h"

namespace cli {

namespace {

using PageWriter = std::string (*)(const CLI::App& program);

class Page final : public Command {
 public:
  Page(const char* name, PageWriter write) : name_(name), write_(write) {}

  CLI::App& Register(CLI::App& program) override {
    program_ = &program;
    return *program.add_subcommand(name_, "")->group("");
  }

  int Run() override {
    std::fputs(write_(*program_).c_str(), stdout);
    return ExitOk;
  }

 private:
  const char* name_;
  PageWriter write_;
  const CLI::App* program_ = nullptr;
};

}  // namespace

std::unique_ptr<Command> CompletionCommand() {
  return std::make_unique<Page>("completion", BashCompletion);
}

std::unique_ptr<Command> ManualCommand() {
  return std::make_unique<Page>("manual", ManualPage);
}

}  // namespace cli
