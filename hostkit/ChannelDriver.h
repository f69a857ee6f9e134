#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "EffectHost.h"
#include "PinFormat.h"
#include "TailContinuity.h"

namespace hostkit {

// The stream one channel runs on.
struct ChannelSetup {
  int32_t sampleRate = 48000;
  int32_t blockLength = 512;
  PinFormat pinFormat = PinFormat::Double;
  int32_t resolution = 16;  // the host's full scale: 16 (32768) or 32 (2^31 - 256)
};

// One module instance driving one channel, as every host of ours drives it: it loads the
// instance, has it register its properties and agrees the pin type; the caller applies
// its settings through host() and calls Start(); Process() then feeds the signal block by
// block.
//
// Samples are in units of full scale (1.0 is full scale). Double pins carry them as they
// are: the module's signal path is linear in the pin's numbers and scaling by a power of
// two changes no bit, while unscaled no finite sample can overflow on the way in. The
// other sample types carry them at the host's full scale, integers rounded to nearest and
// saturated. Control samples, -1 ... 1 over their parameter's range, always travel at the
// full scale, as the module reads them.
//
// Blocks follow one grid over the whole stream: every block but the last ends at a
// multiple of the block length counted from the first sample since Start(), however the
// signal is divided between calls of Process().
//
// What every host gets the same way, whatever its block length:
// - Filter tails play on through digital silence (TailContinuity.h): the output equals the
//   continuous filter's, to the bit while that is above 1e-30 of full scale; below, it may
//   be 0.
// - An input sample that is NaN or infinite is taken as 0 and counted: the filter plays on
//   from where it was. (The module would otherwise carry it to the end of its block and
//   then start afresh, so that what a NaN wipes out would depend on the block length.)
class ChannelDriver {
 public:
  // One pointer per control pin (cutoff, Q, gain); null leaves the pin open.
  using Controls = std::array<const double*, 3>;
  // The rows of `controls` from frame `done` on (a pin left unconnected stays so).
  static Controls ControlsFrom(const Controls& controls, std::size_t done) {
    Controls at{};
    for (std::size_t pin = 0; pin < at.size(); ++pin) {
      if (controls[pin] != nullptr) at[pin] = controls[pin] + done;
    }
    return at;
  }

  // Throws std::runtime_error when the module makes no instance; whatever it throws passes.
  ChannelDriver(const ModuleLibrary& module, const ChannelSetup& setup);
  ChannelDriver(const ChannelDriver&) = delete;
  ChannelDriver& operator=(const ChannelDriver&) = delete;

  // Starts processing: a fresh filter, at the start of the block grid.
  void Start();
  // Filters count samples from in into out (which may be in); each connected control holds
  // count values.
  void Process(const double* in, double* out, const Controls& controls, std::size_t count);

  EffectHost& host() { return host_; }
  ZelEffect* effect() const { return host_.effect(); }
  const ChannelSetup& setup() const { return setup_; }
  // The factor between units of full scale and the numbers in the control pins.
  double controlScale() const { return controlScale_; }
  // NaN and infinite input samples taken as 0 since the instance was made.
  uint64_t nonFiniteInputs() const { return nonFinite_; }

 private:
  void ProcessBlock(const double* in, double* out, const Controls& controls, int32_t length);
  // Double pins, a block of finite samples that need no carrying: handed to the module as
  // they are, with no copy. False (nothing done) for any other block.
  bool PassDirectly(const double* in, double* out, const Controls& controls, int32_t length);

  EffectHost host_;
  ChannelSetup setup_;
  double controlScale_;
  double audioScale_;
  uint64_t position_ = 0;  // samples since Start()
  uint64_t nonFinite_ = 0;
  TailContinuity tail_;
  std::vector<double> values_[5];  // the block's inputs as the module is to read them, and a
                                   // carried block's output
  std::vector<uint8_t> pins_[5];   // the four input pins, then the output, in the stream's type
};

}  // namespace hostkit
