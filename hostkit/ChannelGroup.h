#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ChannelDriver.h"
#include "SampleScan.h"
#include "TailContinuity.h"
#include "filter/channels/ChannelBank.h"

namespace hostkit {

// How a group runs its channels.
enum class GroupPath {
  Chosen,     // the lanes for two channels or more when the module is the engine's release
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
// note), and unless asked for only for two channels or more: one channel runs faster
// through its instance. A module of any other release, for instance one that
// BRIMVALE_XF_PLUGIN names, runs one instance per channel, each given the first one's
// setting.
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
  // The same for channels held as rows, as a C-ordered array of channels x samples holds
  // them: channel c's `frames` samples at in + c * stride, its output at out + c * stride
  // (out may be in). Each channel gives what Process() gives it, and the two may take turns
  // in one stream. On the lane path with double pins the rows are exchanged with the
  // lanes' frames a block at a time, scanned on the way in. `stream`: out is far larger
  // than the caches and not read back soon, so it is written past them where its layout
  // allows.
  void ProcessRows(const double* in, double* out, std::size_t stride, const Controls& controls,
                   std::size_t frames, bool stream = false);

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
  // `ahead`: the samples of each row after these, fetched into the cache meanwhile.
  void LaneRows(const double* in, double* out, std::size_t stride, const Controls& controls,
                int32_t length, std::size_t ahead, bool stream);
  // Pieces that a call is cut into where it goes through the drivers or Process(): frames
  // rounded down to whole blocks (one at least), and of that, a piece from the stream's
  // position that ends on the block grid, or with the `left` frames of the call. A cut
  // elsewhere would give the module a short block of its own.
  std::size_t GridTile(std::size_t frames) const;
  std::size_t GridPiece(std::size_t frames, std::size_t left) const;
  // The lane path's pieces of a block: the control rows at the pins' scale; the carried
  // tails' nudges and the bank, from source (values_, or a copy made there) into level,
  // true when a channel was carried; and a carried channel's output cut below the threshold.
  void ControlRows(const Controls& controls, std::size_t n, const double* rows[3]);
  bool RunLanes(const double* source, double* level, const double* const rows[3], int32_t length);
  void CutCarried(const double* level, double* out, std::size_t n);

  int32_t channels_;
  std::vector<std::unique_ptr<ChannelDriver>> drivers_;  // one, or one per channel
  std::unique_ptr<ChannelBank> bank_;
  bool started_ = false;

  // The stream, as ChannelDriver keeps it per channel: the position on either path, the
  // rest on the lane path.
  double controlScale_ = 1.0;
  double audioScale_ = 1.0;
  uint64_t position_ = 0;  // frames since Start()
  std::vector<TailContinuity> tails_;
  std::vector<uint64_t> nonFinite_;
  std::vector<uint8_t> silent_, carried_;
  std::vector<double> values_;     // a block's input as the pins would hold it
  std::vector<double> levels_;     // a block's output as the module computed it
  std::vector<SampleScan> scans_;  // a block's rows, as ProcessRows() gathers them
  std::vector<double> rowFrames_;  // ProcessRows()'s piece of frames where it uses Process()
  std::vector<double> control_[3];
};

}  // namespace hostkit
