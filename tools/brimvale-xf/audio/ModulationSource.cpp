/*
 * Turns a source argument into control values, either from an oscillator described by lfo: text or
 * from a sound file read through libsndfile. OpenModulation chooses by the prefix and checks
 * channels, rate and, where known, length before it builds a FileModulation, whose reads then
 * check nothing again. Bad oscillator text ends in UsageError, an unsuitable file in InputError,
 * each message opening with the caller's what.
 */
#include "ModulationSource.h"

#include <sndfile.hh>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <vector>

#include "CliError.h"
#include "Oscillator.h"
#include "Report.h"

namespace cli {

namespace {

// Relies on OpenModulation admitting mono files only: a frame is then one double, so reading count
// frames cannot overrun out.
class FileModulation : public ModulationSource {
 public:
  FileModulation(SndfileHandle file, bool regular) : file_(std::move(file)), regular_(regular) {}
  void Read(double* out, std::size_t count) override {
    const sf_count_t got = file_.readf(out, static_cast<sf_count_t>(count));
    // Past the end, or after a failed read (got negative), the remainder is zeroed: with count 512
    // and got 200, slots 200 to 511 become 0.
    for (std::size_t i = got < 0 ? 0 : static_cast<std::size_t>(got); i < count; ++i) out[i] = 0;
  }
  double Reach() const override { return 1.0; }
  bool Regular() const override { return regular_; }

 private:
  SndfileHandle file_;
  bool regular_;
};

double ParseField(const std::string& what, const std::string& text, const std::string& source) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole field must be consumed, so 5x fails, as does an empty field; from_chars accepts inf
  // and nan, which the last test turns away.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    throw UsageError(what + ": '" + source + "': '" + text + "' is not a number");
  }
  return value;
}

std::unique_ptr<ModulationSource> ParseOscillator(const std::string& what,
                                                  const std::string& source, int32_t rate) {
  std::vector<std::string> fields;
  // Skips the prefix, so lfo:2:saw:0.5 splits into 2, saw and 0.5. For the last field colon is
  // npos, and substr clamps the oversized count to the end of the text.
  std::size_t start = 4;
  while (true) {
    const auto colon = source.find(':', start);
    fields.push_back(source.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (fields.size() > 3 || fields[0].empty()) {
    throw UsageError(what + ": expected lfo:RATE_HZ[:SHAPE[:DEPTH]], got '" + source + "'");
  }
  const double hz = ParseField(what, fields[0], source);
  // Both bounds are excluded: at 48000 Hz, 23999 passes and 24000 does not.
  if (hz <= 0.0 || hz >= rate / 2.0) {
    throw UsageError(what + ": the oscillator rate must lie between 0 and half the sample rate");
  }
  Shape shape = Shape::Sine;
  if (fields.size() > 1) {
    const std::string& name = fields[1];
    if (name == "sine") {
      shape = Shape::Sine;
    } else if (name == "triangle") {
      shape = Shape::Triangle;
    } else if (name == "saw") {
      shape = Shape::Saw;
    } else if (name == "square") {
      shape = Shape::Square;
    } else {
      throw UsageError(what + ": unknown shape '" + name + "' (sine, triangle, saw, square)");
    }
  }
  double depth = 1.0;
  if (fields.size() > 2) {
    depth = ParseField(what, fields[2], source);
    if (depth < 0.0 || depth > 1.0) throw UsageError(what + ": depth must lie between 0 and 1");
  }
  return std::make_unique<Oscillator>(hz, shape, depth, rate);
}

}  // namespace

std::unique_ptr<ModulationSource> OpenModulation(const std::string& what, const std::string& source,
                                                 int32_t rate, int64_t frames) {
  // Matches at the start only, so a file whose name begins with lfo: can still be given as
  // ./lfo:name.
  if (source.rfind("lfo:", 0) == 0) return ParseOscillator(what, source, rate);
  SndfileHandle file(source);
  if (file.error() != SF_ERR_NO_ERROR) {
    throw InputError(what + ": cannot read '" + source + "': " + file.strError());
  }
  if (file.channels() != 1) {
    throw InputError(what + ": '" + source + "' has " + Counted(file.channels(), "channel") +
                     "; a modulation file is mono");
  }
  if (file.samplerate() != rate) {
    throw InputError(what + ": '" + source + "' runs at " + std::to_string(file.samplerate()) +
                     " Hz, the input at " + std::to_string(rate) + " Hz");
  }
  // A longer file passes; with a negative frames nothing is compared, and Read's zeros cover a
  // file that ends early.
  if (frames >= 0 && file.frames() < frames) {
    throw InputError(what + ": '" + source + "' is shorter than the input (" +
                     std::to_string(file.frames()) + " of " + Counted(frames, "frame") + ")");
  }
  // With an error_code a failed query yields false instead of throwing, and the source then counts
  // as one that may wait.
  std::error_code error;
  return std::make_unique<FileModulation>(std::move(file),
                                          std::filesystem::is_regular_file(source, error));
}

}  // namespace cli
