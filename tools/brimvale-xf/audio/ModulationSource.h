#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace cli {

// Control values in -1 … 1 for one control pin, read in step with the input.
class ModulationSource {
 public:
  virtual ~ModulationSource() = default;
  // Fills out with the next count values.
  virtual void Read(double* out, std::size_t count) = 0;
  // The largest magnitude it gives: an oscillator's depth; 1.0 for a file, whose samples
  // may go beyond.
  virtual double Reach() const = 0;
  // Whether reading it never waits on another process: an oscillator, a regular file (not
  // a pipe), which a thread may read ahead without being stuck there.
  virtual bool Regular() const = 0;
};

// SRC is lfo:RATE_HZ[:SHAPE[:DEPTH]] (shape sine, triangle, saw or square; depth 0 to 1),
// or the path of a mono audio file at sampleRate with at least frames frames (frames < 0:
// not known). Throws UsageError for a malformed oscillator, InputError for a file that
// cannot serve.
std::unique_ptr<ModulationSource> OpenModulation(const std::string& what, const std::string& source,
                                                 int32_t sampleRate, int64_t frames);

}  // namespace cli
