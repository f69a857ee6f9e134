// brimvale-xf: a command-line host for the Brimvale-XF filter module. It loads the module
// through its three exports and drives it only through the effect interface.
//
// Exit status: 0 done, 1 a failure while running, 2 a usage error.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

#include "CliError.h"
#include "Commands.h"
#include "ModuleLibrary.h"
#include "Version.h"

namespace {

void AddPlugin(CLI::App& command, std::string& path) {
  command.add_option("--plugin", path,
                     "Module to load (default: $BRIMVALE_XF_PLUGIN, else Brimvale-XF.so next to "
                     "this program)");
}

void AddSettings(CLI::App& command, std::vector<std::string>& settings) {
  command
      .add_option("--set", settings,
                  "NAME=VALUE: cutoff, q, gain, order, mix, feedback, mute, bypass, or "
                  "cutoff-range, q-range, gain-range as MIN:MAX. Applied ranges first, then "
                  "order, cutoff, q, gain, mix, feedback, mute, bypass")
      ->take_all()
      ->allow_extra_args(false);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "brimvale-xf: filter audio files through the Brimvale-XF module and draw its "
      "response",
      "brimvale-xf"};
  app.set_version_flag("--version", "brimvale-xf " BRIMVALE_VERSION);
  app.require_subcommand(1);
  app.footer(
      "Examples:\n"
      "  brimvale-xf info\n"
      "  brimvale-xf apply in.wav out.wav --set cutoff=800 --set q=4 --cutoff-mod lfo:0.5\n"
      "  brimvale-xf response --set q=1 --set cutoff=1000 --plot response.png");

  cli::InfoOptions info;
  CLI::App* infoCommand = app.add_subcommand("info",
                                             "Show the module's name, version, pins and "
                                             "properties as a host sees them");
  AddPlugin(*infoCommand, info.plugin);

  cli::ApplyOptions apply;
  CLI::App* applyCommand = app.add_subcommand("apply", "Stream IN through the filter into OUT");
  applyCommand->add_option("IN", apply.input, "Audio file to filter")->required();
  applyCommand
      ->add_option("OUT", apply.output,
                   "Audio file to write (same container, rate, "
                   "channels and sample type as IN)")
      ->required();
  AddSettings(*applyCommand, apply.settings);
  applyCommand->add_option("--cutoff-mod", apply.cutoffMod,
                           "Drive \"CutOff Osc\": a mono file at IN's rate (+-1.0 sweeps the "
                           "whole range) or lfo:RATE_HZ[:SHAPE[:DEPTH]] (sine, triangle, saw, "
                           "square)");
  applyCommand->add_option("--q-mod", apply.qMod, "Drive \"Q Osc\", as --cutoff-mod");
  applyCommand->add_option("--gain-mod", apply.gainMod, "Drive \"Gain Osc\", as --cutoff-mod");
  applyCommand->add_option("--block", apply.block, "Samples per block (1 to 65536)")
      ->capture_default_str();
  applyCommand
      ->add_option("--pin-format", apply.pinFormat,
                   "Samples handed to the module: double, float, int32, int16")
      ->capture_default_str();
  applyCommand
      ->add_option("--resolution", apply.resolution,
                   "Host resolution, 16 or 32 bits (the module's full scale)")
      ->capture_default_str();
  applyCommand->add_option("--out-type", apply.outType,
                           "Sample type of OUT: pcm16, pcm24, pcm32, float, double");
  applyCommand->add_option("--threads", apply.threads,
                           "Threads for multi-channel files (default: one per core)");
  applyCommand->add_flag("--quiet", apply.quiet, "No progress bar");
  AddPlugin(*applyCommand, apply.plugin);
  applyCommand->footer(
      "Examples:\n"
      "  brimvale-xf apply in.wav out.wav --set cutoff=1200 --set q=6\n"
      "  brimvale-xf apply in.flac out.flac --set cutoff-range=200:4000 --cutoff-mod "
      "lfo:0.25:triangle\n"
      "  brimvale-xf apply in.wav out.wav --pin-format int16 --out-type float");

  cli::ResponseOptions response;
  CLI::App* responseCommand =
      app.add_subcommand("response", "Measure the filter's magnitude and phase response");
  AddSettings(*responseCommand, response.settings);
  responseCommand->add_option("--rate", response.rate, "Sample rate in Hz")->capture_default_str();
  responseCommand->add_option("--length", response.length, "Impulse response length in samples")
      ->capture_default_str();
  responseCommand->add_option("--plot", response.plot,
                              "Draw the response into FILE.png or FILE.svg");
  responseCommand->add_option("--csv", response.csv, "Write every bin to FILE as CSV");
  AddPlugin(*responseCommand, response.plugin);
  responseCommand->footer(
      "Examples:\n"
      "  brimvale-xf response --set cutoff=1000 --set q=1\n"
      "  brimvale-xf response --set order=10 --set q=5 --plot resonant.svg --csv resonant.csv");

  cli::GenerateOptions generate;
  CLI::App* generateCommand =
      app.add_subcommand("generate", "Write a test signal to listen to the filter with");
  generateCommand->add_option("OUT", generate.output, "Audio file to write (.wav, .flac, ...)")
      ->required();
  generateCommand->add_option("--signal", generate.signal, "chord, noise or sweep")
      ->capture_default_str();
  generateCommand->add_option("--seconds", generate.seconds, "Length")->capture_default_str();
  generateCommand->add_option("--rate", generate.rate, "Sample rate in Hz")->capture_default_str();
  generateCommand->add_option("--channels", generate.channels, "Channels")->capture_default_str();
  generateCommand->footer("Example:\n  brimvale-xf generate chord.wav --seconds 4");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "brimvale-xf: %s (see --help)\n", e.what());
    return cli::ExitUsage;
  }

  try {
    if (*infoCommand) return cli::RunInfo(info);
    if (*applyCommand) return cli::RunApply(apply);
    if (*responseCommand) return cli::RunResponse(response);
    if (*generateCommand) return cli::RunGenerate(generate);
  } catch (const cli::UsageError& e) {
    std::fprintf(stderr, "brimvale-xf: %s\n", e.what());
    return cli::ExitUsage;
  } catch (const hostkit::ModuleError& e) {
    std::fprintf(stderr, "brimvale-xf: %s\n", e.what());
    return cli::ExitFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brimvale-xf: %s\n", e.what());
    return cli::ExitFailure;
  }
  return cli::ExitUsage;
}
