#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "ModuleLink.h"
#include "Ramp.h"
#include "TailContinuity.h"
#include "filter/channels/ChannelBank.h"

// The plugin's audio channels (one, or two that share every setting): the filter heard, the
// one faded in after an order change, a spare for recovering from a runaway, the fades of
// the switches, the runaway guard, and per channel the tail tracking. Its buffers are made
// by Init(); Process() is real-time safe (it allocates, frees, locks and logs nothing):
// filters it is done with go to the retired list, for the bridge to have them destroyed off
// the audio thread.
namespace bridge {

// No output sample is ever beyond this (+24 dBFS), NaN or infinite: louder output is clipped
// here.
inline constexpr float OutputLimit = 16.0f;

// The runaway guard watches growth, not level. A stable filter settles at a level of its
// own, which with feedback and Q can be far above the output limit (it is clipped there and
// plays on); a filter that runs away grows without end. So the filter has run away when its
// output is not finite, or beyond `CeilingFactor` times the loud level (far more than any
// stable setting gives, for a slow runaway), or when the peak of each of `GrowingWindows`
// windows running (`growthWindow` long) is half again that of the window before, and above
// the loud level. A stable filter approaching its level grows ever more slowly; one that
// runs away grows by a steady factor. The loud level is the output limit times the largest factor
// the gain stage may apply (the gain, or the top of its range while "Gain Osc" is on): the gain
// acts after the feedback loop and cannot make it unstable. Without feedback and without a
// modulated cutoff or Q the filter is stable for every setting, and only output that is not finite
// counts.
inline constexpr float CeilingFactor = 1048576.0f;  // 2^20, +120 dB over the loud level
struct RunawayRule {
  float loud;     // the level growth is watched above
  float ceiling;  // output beyond this has run away
  bool watchGrowth;
  static RunawayRule For(const Settings& settings) {
    const float* v = settings.value;
    const bool mayRunAway = v[PortFeedback] != 0.0f || On(v[PortCutoffCvOn]) || On(v[PortQCvOn]);
    const float db = On(v[PortGainCvOn]) ? std::max(v[PortGain], v[PortGainMax]) : v[PortGain];
    const float loud = OutputLimit * std::max(1.0f, std::pow(10.0f, db / 20.0f));
    if (!mayRunAway) return {loud, FLT_MAX, false};  // anything finite
    return {loud, std::min(FLT_MAX, loud * CeilingFactor), true};
  }
};
inline constexpr int GrowingWindows = 8;
inline constexpr float GrowthFactor = 1.5f;

// Watches the peaks of consecutive windows of a filter's output for growth.
class GrowthWatch {
 public:
  // The index of the sample of x (and y, when not null) at which the output has grown as a
  // runaway does, or n.
  uint32_t Watch(const float* x, const float* y, uint32_t n, float loud, uint32_t window);
  void Reset() { *this = GrowthWatch{}; }

 private:
  float peak_ = 0.0f, lastPeak_ = 0.0f;
  uint32_t filled_ = 0;
  int growing_ = 0;
};

// The lengths of the fades and holds in samples, for a sample rate.
struct Timing {
  uint32_t switchFade;    // enabled and mute: 5 ms
  uint32_t orderWarmUp;   // a new order runs unheard beside the old one: 10 ms
  uint32_t orderFade;     // then the two cross-fade: 10 ms
  uint32_t guardFadeOut;  // a runaway is faded out: 2 ms
  uint32_t guardFadeIn;   // the restarted filter is faded in: 5 ms
  uint32_t tailHold;      // quiet output for this long ends a tail (TailContinuity.h)
  uint32_t reportQuiet;   // a runaway is reported again only after 5 s without one
  uint32_t growthWindow;  // the guard compares the peaks of 2 ms windows
  static Timing ForRate(double rate);
};

// One filter of the plugin's channels. An instance of the module always: it takes the
// settings through its properties, so that the module's own rules (bounds, ranges, the
// order it builds) decide them. With one channel the instance also filters the signal; with
// two, a bank filters both in vector lanes, with the parameters the instance's properties
// hold, giving each channel the bits an instance of its own would give it. Made, started
// and destroyed off the audio thread only.
struct Engine {
  ZelEffect* effect = nullptr;
  ChannelBank* bank = nullptr;  // with two channels

  bool Filled() const { return effect != nullptr; }
  // A new filter for `channels` channels, every setting applied and this order built,
  // started if asked; empty when memory runs out.
  static Engine Make(const ModuleLink& link, uint32_t channels, int32_t sampleRate,
                     const Settings& settings, int32_t order, bool start);
  // A start also clears the filter's state.
  void Start(const ModuleLink& link) const;
  void Stop(const ModuleLink& link) const;
  void SetOrder(const ModuleLink& link, int32_t order) const;
  // Destroys the instance and the bank; empty afterwards.
  void Unload(const ModuleLink& link);
  // Real-time safe: tells the filter every setting that differs from `applied`, as
  // ApplyChanges() does, and updates `applied`.
  void Apply(const Settings& next, Settings& applied) const;
};

class Channel {
 public:
  static constexpr int RetiredSlots = 16;

  Channel() = default;
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Not for the audio thread: scratch buffers of the link's block length for `channels`
  // (1 or 2) channels. False when memory runs out.
  bool Init(const ModuleLink& link, uint32_t channels, int32_t sampleRate);
  // Not for the audio thread: a filter made as this one's are.
  Engine MakeEngine(const ModuleLink& link, const Settings& settings, int32_t order,
                    bool start) const {
    return Engine::Make(link, channels_, sampleRate_, settings, order, start);
  }

  // Real-time safe. n <= the block length; in[c] and out[c] for every channel (out[c] may
  // be in[c]); cv[i] null when that CV does not modulate. The guard acts on every channel
  // at the first sample any of them needs it.
  void Process(const float* const* in, float* const* out, uint32_t n, const double* const cv[3],
               const Settings& settings, const Timing& timing);

  // Settings changes reach the filters through Process(); these hand the channels new
  // filters from the worker (real-time safe). `made` is what they were made with.
  void TakeOrderChange(Engine engine, Engine spare, int32_t order, const Settings& made,
                       const Timing& timing);
  void TakeSpare(Engine spare, int32_t order, const Settings& made);
  // Without a worker nothing can make or destroy filters while the plugin runs: the filter
  // an order change leaves behind is kept for the bridge to take back (as the prepared
  // filter of its order) instead of being retired.
  void KeepLeftBehind(bool keep) { keepLeftBehind_ = keep; }
  // Real-time safe: the filter left behind and what it was last given, or an empty one.
  struct LeftBehind {
    Engine engine;
    Settings applied;
    int32_t order;
  };
  LeftBehind TakeLeftBehind();
  // Real-time safe: the port's setting is sent to the filters again with the next block
  // (after a pin left a value of its own in force).
  void Reapply(Port port);
  // Real-time safe: a filter the channels will not use, to be destroyed with the retired.
  void Discard(Engine engine) { Retire(engine); }

  // The order the channels are at or heading to; while they hold no filter (silent after a
  // runaway, the spare used up), the order of the last one they held.
  int32_t HeadingOrder() const;
  bool ChangingOrder() const { return next_.Filled(); }
  bool Recovering() const { return guard_ != Guard::Normal; }
  bool HasSpare() const { return spare_.Filled(); }
  bool HasFilter() const { return main_.Filled(); }
  bool RetiredRoom(int slots) const { return retiredCount_ + slots <= RetiredSlots; }
  // Real-time safe: a runaway that should be reported, once.
  bool TakeRunawayReport();

  // Not for the audio thread (activate, deactivate, cleanup): the filters to use from now
  // on, built for this order and started or stopped.
  void Reset(const ModuleLink& link, const Settings& settings, int32_t order, bool start);
  void Stop(const ModuleLink& link);
  void Destroy(const ModuleLink& link);

  // The retired filters, for the bridge to hand to the worker.
  const Engine* Retired() const { return retired_; }
  int RetiredCount() const { return retiredCount_; }
  void ClearRetired() { retiredCount_ = 0; }
  uint32_t RunawayCount() const { return runaways_; }

 private:
  enum class Guard { Normal, FadingOut, Holding, FadingIn };

  // A filter and what it was given: the settings last applied and the order built.
  struct Slot {
    Engine engine;
    Settings applied{};
    int32_t order = 0;
    bool Filled() const { return engine.Filled(); }
  };

  // What each channel has of its own: its block, its tail and the watch on its growth.
  struct Signal {
    // One channel: the block widened to doubles, then the dry signal. With a bank, room for
    // a carried block's output.
    double* input = nullptr;
    float* wetMain = nullptr;
    float* wetNext = nullptr;
    // Whether the filter may still be ringing: then a silent block is handed to the module
    // in a form its all-zero test does not catch (see Filter()).
    hostkit::TailContinuity tail;
    bool carried = false;  // this block's
    GrowthWatch growth;
  };

  // Runs the filters; says at which sample the guard must act (n: nowhere). Where the block
  // could be composed on the way (Steady(), nothing to guard), it is, into out: `composed`.
  uint32_t Filter(const float* const* in, uint32_t n, const double* const cv[3],
                  const Settings& settings, const Timing& timing, float* const* out,
                  bool& composed);
  // Where the guard must act on the filtered block (n: nowhere).
  uint32_t GuardTrigger(uint32_t n, const RunawayRule& rule, const Timing& timing);
  // Nothing fading, the filtered signal heard as it is.
  bool Steady() const;
  // Composes the output with the guard acting at `trigger`, and ends the block.
  void Finish(float* const* out, uint32_t n, uint32_t trigger, const Settings& settings,
              const Timing& timing);

  void Retire(Engine& engine);
  // Also keeps the slot's order, for HeadingOrder() while no slot is filled.
  void Retire(Slot& slot);
  // Retires the slot's filter, or keeps it as the one left behind.
  void LeaveBehind(Slot& slot);
  // Real-time safe: the filter's state cleared. An instance is cleared through the module's
  // own rule that a recursion holding NaN or infinity is cleared at the end of a block: one
  // short block whose first sample is NaN leaves every section and the feedback path at
  // rest, as a start would, without the allocation a start makes.
  void ClearState(const Engine& engine);
  // The slot's filter, if any, brought to the settings.
  static void Apply(Slot& slot, const Settings& settings);
  // The channels' blocks widened to doubles (NaN and infinities as 0), into each input or,
  // for a bank, interleaved into frames_; whether each is silent.
  void Widen(const float* const* in, uint32_t n, bool silent[MaxChannels]);
  // Channel c's dry signal, sample i at [i * channels_].
  const double* Dry(uint32_t c) const;
  // One block through the slot's filter into each channel's wetMain, or wetNext (`next`).
  // quiet[c] is cleared where a carried channel's output did not lie below the tail's end
  // level.
  void Run(Slot& slot, bool next, uint32_t n, const double* const cv[3], bool quiet[MaxChannels]);
  void RunInstance(ZelEffect* effect, uint32_t n, const double* const cv[3], float* wet);
  // A carried silent block through one instance: the nudged silence in the input buffer,
  // the output written over it as doubles, then narrowed into wet. Whether all of it lay
  // below the tail's end level.
  bool RunCarried(ZelEffect* effect, uint32_t n, const double* const cv[3], float* wet);
  // The same for every channel at once, through a bank beside its instance. With out: the
  // output narrowed and clamped straight into out where no sample is NaN or beyond the
  // threshold (true; nothing carried then), or else into the wet buffers.
  bool RunBank(ChannelBank& bank, ZelEffect* effect, bool next, uint32_t n,
               const double* const cv[3], bool quiet[MaxChannels], float* const* out,
               float threshold);
  void Compose(float* const* out, uint32_t n, uint32_t trigger, const Timing& timing);
  void AfterBlock(const Settings& settings, const Timing& timing, uint32_t n);
  // Something made the filter ring that its input does not show.
  void Ring();

  uint32_t channels_ = 1;
  int32_t sampleRate_ = 0;
  Signal signal_[MaxChannels];

  Slot main_;
  Slot next_;             // an order change, being faded in
  uint32_t nextAge_ = 0;  // samples it has run
  Ramp crossfade_;        // 0: main alone, 1: next alone
  Slot spare_;
  int32_t lastOrder_ = 0;  // of the last slot retired
  Slot leftBehind_;
  bool keepLeftBehind_ = false;
  double clearInput_[MinConvertedPinLength] = {};
  float clearOutput_[MinConvertedPinLength] = {};

  Ramp wetGain_{1.0f}, dryGain_{0.0f};
  Guard guard_ = Guard::Normal;
  bool swapDue_ = false;  // the guard has faded out: retire what ran away
  Ramp guardGain_{1.0f};
  uint32_t runaways_ = 0;
  uint64_t sinceRunaway_ = ~uint64_t(0) / 2;
  bool runawayToReport_ = false;

  bool fresh_ = true;  // nothing processed since Reset(): an order change needs no fade

  Engine retired_[RetiredSlots] = {};
  int retiredCount_ = 0;

  uint32_t blockLength_ = 0;
  // With a bank: the channels' blocks interleaved, as the bank takes and gives them; the
  // frames stay as the bank was handed them (a carried channel's silence nudged), for the
  // dry signal.
  double* frames_ = nullptr;
  double* filtered_ = nullptr;
  double* pairBuffer_ = nullptr;  // holds both (Init())
};

}  // namespace bridge
