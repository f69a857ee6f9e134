#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ChannelDriver.h"
#include "TailContinuity.h"
#include "filter/channels/ChannelBank.h"

namespace hostkit {

// How a group runs its channels.
enum class GroupPath {
  Chosen,     // the lanes when the module is the release the engine was built from
  Lanes,      // the engine's vector lanes, with the loaded instance as the setting's keeper
  Instances,  // one module instance per channel (a ChannelDriver each)
};

// Several channels with one setting, as a host that holds them interleaved drives them: the
// caller applies the setting through host() to one module instance, exactly as with a
// ChannelDriver, and every channel gives, to the bit, what its own ChannelDriver with that
// setting would give, fed that channel alone (the block grid from Start(), the pin format's
// conversions, NaN and infinity taken as 0 and counted, continuity through silence).
//
// The lane path runs the channels through the module's own filter engine (ChannelBank),
// with the instance's properties read back into it; the engine is compiled into this
// program, so it is taken only when the loaded module is the same release (its version
// note). A module of any other release, for instance one that BRIMVALE_XF_PLUGIN names,
// runs one instance per channel, each given the first one's setting.
//
// Samples are frames of interleaved channels (channel c of frame s at [s * channels + c]),
// in units of full scale as for ChannelDriver; each control row holds one value per frame,
// shared by every channel.
//
// A setting changed between Process() calls reaches every channel before the next sample:
// the group follows the instance's property-changed notices. On the lane path the instance
// does not play; after each call the values the control pins moved are stored into it, so
// that it holds what a playing instance holds, and a changed property is read back from it.
// The notices are taken from the host's record of calls, which the group clears as it goes.
// Not for a real-time thread: the host records the instance's calls.
//
// One difference from a driver per channel remains on the lane path: while a control pin
// is connected the engine moves one set of parameters for all channels, so a channel whose
// block was skipped as silence (its tail had died) at the end of a modulated stretch goes
// on, once the pin is let go, from the value the other channels reached, not its own.
class ChannelGroup {
 public:
  using Controls = ChannelDriver::Controls;

  // Throws std::runtime_error when the module makes no instance or channels < 1.
  ChannelGroup(const ModuleLibrary& module, const ChannelSetup& setup, int32_t channels,
               GroupPath path = GroupPath::Chosen);
  ChannelGroup(const ChannelGroup&) = delete;
  ChannelGroup& operator=(const ChannelGroup&) = delete;
  ~ChannelGroup();

  // Whether the loaded module is the release whose engine this program carries.
  static bool SameRelease(const ModuleLibrary& module);

  // Starts processing: a fresh filter in every channel, at the start of the block grid.
  void Start();
  // Filters `frames` frames from in into out (which may be in).
  void Process(const double* in, double* out, const Controls& controls, std::size_t frames);

  EffectHost& host() { return drivers_.front()->host(); }
  ZelEffect* effect() const { return drivers_.front()->effect(); }
  const ChannelSetup& setup() const { return drivers_.front()->setup(); }
  int32_t channels() const { return channels_; }
  bool lanes() const { return bank_ != nullptr; }
  // NaN and infinite input samples taken as 0 since the group was made: in all channels,
  // and in one.
  uint64_t nonFiniteInputs() const;
  uint64_t nonFiniteInputs(int32_t channel) const;

 private:
  // Brings the engine, or the other instances, up to the instance's setting: every property
  // when `all`, else those it announced changed in the host's record of calls.
  void Follow(bool all);
  void ReadBack(int32_t id);
  void FreshSections();
  void CopyToOthers(int32_t id);
  void KeepInStep();
  void LaneBlock(const double* in, double* out, const Controls& controls, int32_t length);

  int32_t channels_;
  std::vector<std::unique_ptr<ChannelDriver>> drivers_;  // one, or one per channel
  std::unique_ptr<ChannelBank> bank_;
  bool started_ = false;

  // The lane path's stream, as ChannelDriver keeps it per channel.
  double controlScale_ = 1.0;
  double audioScale_ = 1.0;
  uint64_t position_ = 0;  // frames since Start()
  std::vector<TailContinuity> tails_;
  std::vector<uint64_t> nonFinite_;
  std::vector<uint8_t> silent_, carried_;
  std::vector<double> values_;  // a block's input as the pins would hold it
  std::vector<double> levels_;  // a block's output as the module computed it
  std::vector<double> control_[3];
};

}  // namespace hostkit
