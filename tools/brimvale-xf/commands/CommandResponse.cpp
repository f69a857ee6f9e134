// Measures the module's response: brimvale-xf-response.so, loaded only here, pushes its
// impulses through fresh instances of the module made here (each impulse as a single
// block), analyses them and writes the table and the plot.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

#include "ChannelFilter.h"
#include "CliError.h"
#include "Commands.h"
#include "CommonOptions.h"
#include "FileReplacement.h"
#include "Interrupt.h"
#include "PluginPath.h"
#include "PropertyAccess.h"
#include "ReplacementStream.h"
#include "ResponseAxis.h"
#include "ResponseLibrary.h"
#include "ResponsePlot.h"
#include "host/HostCallback.h"
#include "params/PropertyId.h"

namespace cli {

namespace {

class Response final : public Command {
 public:
  CLI::App& Register(CLI::App& program) override {
    CLI::App& command =
        *program.add_subcommand("response", "Measure the filter's magnitude and phase response");
    AddSettingOptions(command, settings_);
    command.add_option("--rate", options_.rate, "Sample rate in Hz")
        ->transform(Decimal())
        ->type_name("HZ")
        ->capture_default_str();
    command.add_option("--length", options_.length, "Impulse response length in samples")
        ->transform(Decimal())
        ->type_name("N")
        ->capture_default_str();
    command.add_option("--plot", options_.plot, "Draw the response into FILE.png or FILE.svg")
        ->type_name("FILE");
    command.add_option("--csv", options_.csv, "Write every bin to FILE as CSV")->type_name("FILE");
    command
        .add_option("--magnitude-range", options_.magnitudeRange,
                    "Magnitude axis of the plot, LOW:HIGH in dB (default: 96 dB from the top)")
        ->type_name("LOW:HIGH");
    AddPluginOption(command, options_.plugin);
    command.footer(
        "Examples:\n"
        "  brimvale-xf response --set cutoff=1000 --set q=1\n"
        "  brimvale-xf response --set order=10 --set q=5 --plot resonant.svg --csv resonant.csv");
    return command;
  }

  int Run() override {
    options_.settings = MergedSettings(settings_);
    return RunResponse(options_);
  }

 private:
  ResponseOptions options_;
  SettingOptions settings_;
};

// The values the module stored, as the table and the plot name them.
std::string DescribeSettings(ZelEffect* effect) {
  using hostkit::Get;
  char text[256];
  std::snprintf(text, sizeof text,
                "order %d, cutoff %.6g Hz, Q %.4g, gain %.3g dB, mix %.3g, feedback %.3g%s%s",
                Get<int32_t>(effect, PropOrder), Get<double>(effect, PropCutoff),
                Get<double>(effect, PropQ), Get<double>(effect, PropGain),
                Get<double>(effect, PropMix), Get<double>(effect, PropFeedback),
                Get<int32_t>(effect, PropMute) ? ", muted" : "",
                Get<int32_t>(effect, PropBypass) ? ", bypassed" : "");
  return text;
}

// A file the response is written into (FileReplacement.h): put in place only when all of it
// reached the disk, and then named on standard error.
struct ResponseFile {
  ResponseFile(const std::string& path, const char* what) : file(path), stream(file), what(what) {}

  void Commit() {
    stream.Close();
    file.Commit();
    std::fprintf(stderr, "brimvale-xf: %s written to %s\n", what, file.path().c_str());
  }

  FileReplacement file;
  ReplacementStream stream;
  const char* what;
};

}  // namespace

std::unique_ptr<Command> ResponseCommand() {
  return std::make_unique<Response>();
}

int RunResponse(const ResponseOptions& options) {
  if (options.rate < 1000 || options.rate > 768000) {
    throw UsageError("--rate: expected 1000 to 768000 Hz");
  }
  if (options.length < 64 || options.length > (1 << 22)) {
    throw UsageError("--length: expected 64 to 4194304 samples");
  }
  if (!options.plot.empty() && PlotDevice(options.plot) == nullptr) {
    throw UsageError("--plot: the file must end in .png or .svg");
  }
  if (options.csv == "-") throw UsageError("--csv: standard output carries the table; name a file");
  std::optional<DbRange> magnitudeRange;
  if (!options.magnitudeRange.empty()) {
    magnitudeRange = ParseDbRange(options.magnitudeRange);
    if (!magnitudeRange) {
      throw UsageError("--magnitude-range: expected LOW:HIGH in dB, LOW below HIGH (e.g. -60:12)");
    }
  }
  const PropertySettings settings = PropertySettings::Parse(options.settings);
  InterruptGuard interrupts;
  // Made first, so that a destination that cannot be written fails before the work.
  std::unique_ptr<ResponseFile> csv, plot;
  if (!options.csv.empty()) csv = std::make_unique<ResponseFile>(options.csv, "table");
  if (!options.plot.empty()) plot = std::make_unique<ResponseFile>(options.plot, "plot");
  const hostkit::ModuleLibrary module(FindPlugin(options.plugin));
  const FilterSetup setup{options.rate, options.length, PinFormat::Double, 16};

  // The settings once, for what the module reports and stores; each run of the analysis
  // then gets a fresh instance of its own.
  const ChannelFilter described(module, setup, settings);
  for (const std::string& line : described.clampReports()) {
    std::fprintf(stderr, "brimvale-xf: %s\n", line.c_str());
  }

  ResponseJob job;
  job.sampleRate = options.rate;
  job.length = options.length;
  // The impulse goes in at 32768 times its amplitude and comes back scaled down again: the
  // numbers in the module are then those of a 16-bit host, whose deep tail reaches the
  // subnormal range at a level 2^15 lower than at full scale 1, so that the rounding that
  // the floor measures is the computation's, not the underflow's.
  job.run = [&](std::vector<double>& block) {
    ChannelFilter filter(module, setup, settings);
    for (double& sample : block) sample *= FullScale16;
    filter.Process(block.data(), nullptr, nullptr, nullptr, block.size());
    for (double& sample : block) sample /= FullScale16;
  };
  job.settings = DescribeSettings(described.effect());
  job.plotPath = options.plot;
  job.magnitudeRange = magnitudeRange;
  job.plot = plot ? plot->stream.get() : nullptr;
  job.csv = csv ? csv->stream.get() : nullptr;
  std::fflush(stdout);
  std::string error;
  if (!LoadResponseReport()(job, error)) throw RunError(error);
  StopIfInterrupted();
  if (csv) csv->Commit();
  if (plot) plot->Commit();
  return ExitOk;
}

}  // namespace cli
