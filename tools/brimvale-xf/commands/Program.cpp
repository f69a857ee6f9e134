/*
 * Fills in the top level of the command line: name, description, version flag, the rule that a
 * command is needed, and a footer of examples followed by the exit statuses.
 */
#include "Program.h"

#include <CLI/CLI.hpp>

#include <string>

#include "Version.h"

namespace cli {

namespace {

// The statuses of CliError.h as the help tells them.
constexpr const char* ExitStatuses =
    "Exit status:\n"
    "  0    done\n"
    "  1    the module failed, or its output was refused (--non-finite fail)\n"
    "  2    usage: the command line asks for something that cannot be done\n"
    "  3    an input (audio, modulation or preset file) cannot be read\n"
    "  4    an output cannot be written\n"
    "  130  interrupted (Ctrl-C; 128 + the signal for SIGHUP, SIGTERM, SIGUSR1,\n"
    "       SIGUSR2, SIGALRM): nothing partial is left\n";

}  // namespace

void DescribeProgram(CLI::App& app) {
  app.name("brimvale-xf");
  app.description(
      "brimvale-xf: filter audio files through the Brimvale-XF module and draw its response");
  app.set_version_flag("--version", "brimvale-xf " BRIMVALE_VERSION);
  // CLI11 takes a positive count as exact: without a command the parse fails, and once one is
  // taken, a later word is not matched as a second command.
  app.require_subcommand(1);
  // ExitStatuses is a pointer, so the examples become a std::string first: two C strings cannot be
  // joined with +.
  app.footer(std::string("Examples:\n"
                         "  brimvale-xf info --set cutoff=800 --json\n"
                         "  brimvale-xf apply in.wav out.flac --set cutoff=800 --set q=4\n"
                         "  brimvale-xf apply *.wav --output-dir filtered --preset warm.json\n"
                         "  sox in.wav -t wav - | brimvale-xf apply - - --set q=2 | play -\n"
                         "  brimvale-xf response --set q=1 --set cutoff=1000 --plot response.png\n"
                         "\n") +
             ExitStatuses);
}

}  // namespace cli
