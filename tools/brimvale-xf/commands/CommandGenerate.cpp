// Test signals: a few seconds of audio to hear the filter on, made here so that no sample
// file needs to be shipped.

#include <sndfile.h>
#include <CLI/CLI.hpp>
#include <numbers>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "CliError.h"
#include "Commands.h"
#include "CommonOptions.h"
#include "Interrupt.h"
#include "OutputFile.h"
#include "OutputFormat.h"
#include "SampleEncoder.h"

namespace cli {

namespace {

// Register binds the parser to the fields of options_, so parsing writes straight into this
// object, which has to stay alive and in place until Run. The signal, ranges and sizes are checked
// in RunGenerate rather than by the parser.
class Generate final : public Command {
 public:
  CLI::App& Register(CLI::App& program) override {
    CLI::App& command =
        *program.add_subcommand("generate", "Write a test signal to listen to the filter with");
    command
        .add_option("OUT", options_.output, "Audio file to write (.wav, .flac, ...; '-': stdout)")
        ->type_name("FILE")
        ->required();
    command.add_option("--signal", options_.signal, "chord, noise or sweep")
        ->type_name("NAME")
        ->capture_default_str();
    command.add_option("--seconds", options_.seconds, "Length in seconds")
        ->type_name("S")
        ->capture_default_str();
    command.add_option("--rate", options_.rate, "Sample rate in Hz")
        ->transform(Decimal())
        ->type_name("HZ")
        ->capture_default_str();
    command.add_option("--channels", options_.channels, "Channels")
        ->transform(Decimal())
        ->type_name("N")
        ->capture_default_str();
    command.add_option("--type", options_.type, "Format of OUT, as for apply")->type_name("FORMAT");
    command
        .add_option("--out-type", options_.outType,
                    "Sample type of OUT (default: float, else pcm24, else the format's own; "
                    "16 bits or fewer are dithered)")
        ->type_name("TYPE");
    command.add_flag("--no-dither", options_.noDither, NoDitherHelp);
    command.add_flag("--quiet,-q", options_.quiet, "No summary line");
    command.footer("Example:\n  brimvale-xf generate chord.wav --seconds 4");
    return command;
  }

  int Run() override { return RunGenerate(options_); }

 private:
  GenerateOptions options_;
};

constexpr double Pi = std::numbers::pi;

// A band-limited-enough sawtooth from its first harmonics.
double Saw(double phase, int harmonics) {
  // The sum of sin(2 pi h x) / h tends to pi (1/2 - x) between whole phases, so the factor 2 / pi
  // gives a ramp falling from +1 to -1: phase 0.25 comes out near 0.5. Close to the jump the
  // partial sum overshoots to about 1.18.
  double value = 0.0;
  for (int h = 1; h <= harmonics; ++h) value += std::sin(2 * Pi * h * phase) / h;
  return value * (2.0 / Pi);
}

}  // namespace

std::unique_ptr<Command> GenerateCommand() {
  return std::make_unique<Generate>();
}

int RunGenerate(const GenerateOptions& options) {
  // Written so that NaN fails too.
  if (!(options.seconds > 0 && options.seconds <= 3600))
    throw UsageError("--seconds: expected 0 to 3600");
  if (options.rate < 1000 || options.rate > 768000)
    throw UsageError("--rate: expected 1000 to 768000 Hz");
  // An empty file would look like a result; apply refuses one as input.
  const auto frames = static_cast<int64_t>(options.seconds * options.rate);
  // The product is truncated, so 0.0005 s at 1000 Hz is half a frame and becomes 0.
  if (frames < 1) {
    char text[128];
    std::snprintf(text, sizeof text, "--seconds: %g s is shorter than one sample at %d Hz",
                  options.seconds, options.rate);
    throw UsageError(text);
  }
  if (options.channels < 1 || options.channels > 64)
    throw UsageError("--channels: expected 1 to 64");
  // With other names refused here, the last branch of the sample loop can take whatever is left as
  // the sweep.
  if (options.signal != "chord" && options.signal != "noise" && options.signal != "sweep") {
    throw UsageError("--signal: expected chord, noise or sweep");
  }
  // WAV and float stand where apply passes the container and sample format of its input.
  const int format = OutputFormatFor(options.output, options.type, options.outType, SF_FORMAT_WAV,
                                     SF_FORMAT_FLOAT, options.channels, options.rate);
  SampleEncoder encoder(format, options.channels, !options.noDither, NonFinite::Zero);
  InterruptGuard interrupts;
  OutputFile output(options.output, format, options.channels, options.rate, frames);

  constexpr int64_t chunk = 1 << 14;
  std::vector<std::vector<double>> planar(options.channels, std::vector<double>(chunk));
  // The generator's state lives outside the loops so that the noise runs on across chunks. It must
  // not be zero, which the shifts and xors would keep at zero for ever; being fixed, it gives the
  // same noise on every run.
  uint64_t noise = 0x9E3779B97F4A7C15ull;
  const double roots[] = {55.0, 65.41, 82.41, 98.0};  // A, C, E, G an octave apart
  for (int64_t first = 0; first < frames; first += chunk) {
    // The last chunk may be shorter: 96000 frames make five chunks of 16384 and one of 14080.
    const int64_t count = std::min(chunk, frames - first);
    for (int64_t k = 0; k < count; ++k) {
      const int64_t n = first + k;
      // Time comes from the frame's index in the whole file, not from a running sum, so rounding
      // does not build up and chunk borders leave no step.
      const double t = static_cast<double>(n) / options.rate;
      double value = 0.0;
      if (options.signal == "chord") {
        // Four voices at 0.2 reach 0.8, or about 0.94 with the overshoot of Saw, which stays below
        // full scale.
        for (double root : roots) value += 0.2 * Saw(std::fmod(root * t, 1.0), 40);
        // A slow swell with a period of 4 s: the factor starts at 0.6, peaks at 1.0 after 1 s and
        // falls to 0.2 after 3 s.
        value *= 0.6 + 0.4 * std::sin(2 * Pi * 0.25 * t);
      } else if (options.signal == "noise") {
        noise ^= noise << 13;
        noise ^= noise >> 7;
        noise ^= noise << 17;
        // The top 53 bits fit a double exactly; divided by 2^52 they span 0 up to 2, so the result
        // lies from -0.5 up to, but not including, 0.5.
        value = 0.5 * (static_cast<double>(noise >> 11) / 4503599627370496.0 - 1.0);
      } else {
        // Exponential sweep from 20 Hz to 20 kHz over the whole length.
        const double span = std::log(1000.0);
        const double length = static_cast<double>(frames) / options.rate;
        // The phase is the integral of the frequency 20 * 1000^(t / length), which keeps the sine
        // continuous while the pitch rises; halfway through it is at about 632 Hz.
        value = 0.5 * std::sin(2 * Pi * 20.0 * length / span * (std::exp(t / length * span) - 1.0));
      }
      for (int c = 0; c < options.channels; ++c) planar[c][k] = value * (c % 2 == 0 ? 1.0 : 0.9);
    }
    // The rows keep their full chunk length, so count tells the encoder where this chunk's samples
    // end and older ones begin.
    encoder.Write(planar, static_cast<std::size_t>(count), output);
    StopIfInterrupted();
  }
  // Reached only when all frames are written: an exception from the loop leaves without
  // committing.
  output.Commit();
  if (!options.quiet) {
    std::fprintf(stderr, "wrote %.2f s of %s to %s\n", options.seconds, options.signal.c_str(),
                 options.output == "-" ? "standard output" : options.output.c_str());
  }
  return ExitOk;
}

}  // namespace cli
