#include "Channel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "BlockPins.h"
#include "GlidePins.h"
#include "PairFrames.h"
#include "PropertyAccess.h"
#include "filter/design/ElementaryFunctions.h"
#include "params/PropertyId.h"

namespace bridge {
namespace {

constexpr uint32_t DoublePins = FormatMarker | FormatDouble;
constexpr uint32_t FloatPins = FormatMarker | FormatFloat;

uint32_t Samples(double rate, double seconds) {
  return static_cast<uint32_t>(std::max(1.0, std::round(rate * seconds)));
}

// Finite and within the output limit.
bool Sane(float x) {
  return std::fabs(x) <= OutputLimit;
}

// NaN becomes silence, anything beyond the limit the limit, and a subnormal number zero:
// some hosts and the plugins after this one compute slowly on subnormal numbers, and none is
// ever audible.
float Bound(float x) {
  if (Sane(x)) return std::fabs(x) < FLT_MIN ? 0.0f : x;
  return std::isnan(x) ? 0.0f : std::copysign(OutputLimit, x);
}

// The index of the first of x[0 .. n-1] that is NaN or beyond the threshold in magnitude,
// or n. Runs of four are tested at once (a NaN compares as "not within"), and only a run
// that holds one is searched.
uint32_t FirstBeyond(const float* x, uint32_t n, float threshold) {
  const auto beyond = [threshold](float v) { return !(std::fabs(v) <= threshold); };
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128 limit = _mm_set1_ps(threshold);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  for (; i + 4 <= n; i += 4) {
    const __m128 a = _mm_and_ps(_mm_loadu_ps(x + i), magnitude);
    if (_mm_movemask_ps(_mm_cmpnle_ps(a, limit)) != 0) break;
  }
#endif
  for (; i < n; ++i) {
    if (beyond(x[i])) return i;
  }
  return n;
}

// out[i] = in[i] clamped to the output limit and subnormal numbers made zero, for finite
// samples (Bound() without its NaN branch), in vector operations where the processor has
// them.
void ClampToLimit(const float* in, float* out, uint32_t n) {
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128 high = _mm_set1_ps(OutputLimit), low = _mm_set1_ps(-OutputLimit);
  const __m128 smallest = _mm_set1_ps(FLT_MIN);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  for (; i + 4 <= n; i += 4) {
    const __m128 x = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(in + i), high), low);
    const __m128 normal = _mm_cmpge_ps(_mm_and_ps(x, magnitude), smallest);
    _mm_storeu_ps(out + i, _mm_and_ps(x, normal));
  }
#endif
  for (; i < n; ++i) {
    const float x = std::max(std::min(in[i], OutputLimit), -OutputLimit);
    out[i] = std::fabs(x) < FLT_MIN ? 0.0f : x;
  }
}

// out[i] = in[i] widened to double, a NaN or an infinity as 0 (so that the filter plays on
// from where it was, as in every host of the module); whether every sample is zero (of
// either sign).
bool WidenAndTestSilence(const float* in, double* out, uint32_t n) {
  uint32_t i = 0;
  bool silent = true;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 largest = _mm_set1_ps(FLT_MAX);
  __m128 sound = zero;  // lanes that met a sample that is not zero
  for (; i + 4 <= n; i += 4) {
    __m128 x = _mm_loadu_ps(in + i);
    x = _mm_and_ps(x, _mm_cmple_ps(_mm_and_ps(x, magnitude), largest));  // finite or 0
    sound = _mm_or_ps(sound, _mm_cmpneq_ps(x, zero));
    _mm_storeu_pd(out + i, _mm_cvtps_pd(x));
    _mm_storeu_pd(out + i + 2, _mm_cvtps_pd(_mm_movehl_ps(x, x)));
  }
  silent = _mm_movemask_ps(sound) == 0;
#endif
  for (; i < n; ++i) {
    const float x = std::isfinite(in[i]) ? in[i] : 0.0f;
    out[i] = x;
    silent &= x == 0.0f;
  }
  return silent;
}

// A carried block's output, which the module wrote as doubles, narrowed to the floats the
// host gets as the module narrows them; samples below the threshold as 0.
void Narrow(double* level, float* wet, uint32_t n) {
  hostkit::TailContinuity::ZeroBelowThreshold(level, n);
  for (uint32_t i = 0; i < n; ++i) wet[i] = static_cast<float>(level[i]);
}

// Whether every value equals (as ==: a NaN never does), four at a time.
bool Same(const Settings& a, const Settings& b) {
  uint32_t i = 0;
  bool same = true;
#if defined(__SSE2__)
  __m128 differ = _mm_setzero_ps();
  for (; i + 4 <= PortCount; i += 4) {
    differ = _mm_or_ps(differ, _mm_cmpneq_ps(_mm_loadu_ps(a.value + i), _mm_loadu_ps(b.value + i)));
  }
  same = _mm_movemask_ps(differ) == 0;
#endif
  for (; i < PortCount; ++i) same &= a.value[i] == b.value[i];
  return same;
}

// The range properties of cutoff, Q and gain (in the order of GlidePins.h) and the fields of
// the parameters they set.
constexpr int32_t RangeProperty[3] = {PropCutoffRange, PropQRange, PropGainRange};
constexpr int32_t ValueProperty[3] = {PropCutoff, PropQ, PropGain};
constexpr ParameterRange FilterParameters::*RangeField[3] = {
    &FilterParameters::cutoff, &FilterParameters::q, &FilterParameters::gain};

// Everything the instance's properties hold, as a fresh instance holds it: the gain factor
// worked out from the gain as the module's property rules do.
void ReadParameters(ZelEffect* effect, FilterParameters& p) {
  for (int i = 0; i < 3; ++i) {
    const hostkit::RangeValue r = hostkit::GetRange(effect, RangeProperty[i]);
    p.*RangeField[i] = {r.value, r.minimum, r.maximum};
  }
  p.gainLinear = DecibelsToGain(p.gain.value);
  p.mix = hostkit::Get<double>(effect, PropMix);
  p.feedback = hostkit::Get<double>(effect, PropFeedback);
  p.order = hostkit::Get<int32_t>(effect, PropOrder);
  p.mute = hostkit::Get<int32_t>(effect, PropMute);
  p.bypass = hostkit::Get<int32_t>(effect, PropBypass);
}

// After `next` was applied over `before`: what that changed in the instance, taken into the
// bank's parameters. Those equal the instance's before, all but the gain factor: a block
// whose gain is modulated leaves its last factor in force, and the instance's properties
// show only its dB. The module works the factor out again whenever a gain request differs
// from the gain in force, even where the clamp then keeps the gain as it was.
void TakeChanges(ZelEffect* effect, FilterParameters& p, const Settings& next,
                 const Settings& before) {
  const auto changed = [&](Port port) { return next.value[port] != before.value[port]; };
  for (int i = 0; i < 3; ++i) {
    if (!changed(RangeMinimum[i]) && !changed(RangeMaximum[i]) && !changed(ModulatedPort[i])) {
      continue;
    }
    ParameterRange& field = p.*RangeField[i];
    const double was = field.value;
    const hostkit::RangeValue r = hostkit::GetRange(effect, RangeProperty[i]);
    field = {r.value, r.minimum, r.maximum};
    const double requested = next.value[ModulatedPort[i]];
    if (&field == &p.gain && (field.value != was || (requested != was && !std::isnan(requested)))) {
      p.gainLinear = DecibelsToGain(field.value);
    }
  }
  if (changed(PortMix)) p.mix = hostkit::Get<double>(effect, PropMix);
  if (changed(PortFeedback)) p.feedback = hostkit::Get<double>(effect, PropFeedback);
}

// After a bank's block: the cutoff, Q and gain its control rows left in force (the module's
// write-back, within their ranges) told to the instance, so that its properties go on
// holding what the bank's parameters hold and its rules work from there.
void TellWriteBack(ZelEffect* effect, const FilterParameters& before, const FilterParameters& p) {
  for (int i = 0; i < 3; ++i) {
    const double value = (p.*RangeField[i]).value;
    if (value != (before.*RangeField[i]).value)
      hostkit::Set<double>(effect, ValueProperty[i], value);
  }
}

}  // namespace

Engine Engine::Make(const ModuleLink& link, uint32_t channels, int32_t sampleRate,
                    const Settings& settings, int32_t order, bool start) {
  Engine engine;
  // Beside a bank the instance holds the settings only: it never runs, so it is never
  // started and holds no block buffers.
  engine.effect = link.Make(settings, order, start && channels == 1);
  if (engine.effect == nullptr || channels == 1) return engine;
  try {
    engine.bank = new ChannelBank(static_cast<int32_t>(channels), link.BlockLength());
  } catch (const std::bad_alloc&) {
    link.Unload(engine.effect);
    return Engine{};
  }
  engine.bank->sampleRate = sampleRate;
  engine.bank->fullScale = FullScale16;  // the resolution the link answers
  ReadParameters(engine.effect, engine.bank->parameters);
  engine.bank->Reset();
  return engine;
}

void Engine::Start(const ModuleLink& link) const {
  if (bank != nullptr) {
    bank->Reset();
  } else {
    link.Start(effect);
  }
}

void Engine::Stop(const ModuleLink& link) const {
  if (bank == nullptr) link.Stop(effect);
}

void Engine::SetOrder(const ModuleLink& link, int32_t order) const {
  link.SetOrder(effect, order);
  if (bank != nullptr && effect != nullptr) {
    bank->parameters.order = hostkit::Get<int32_t>(effect, PropOrder);
    bank->Reset();  // new sections, at rest
  }
}

void Engine::Unload(const ModuleLink& link) {
  link.Unload(effect);
  delete bank;
  *this = Engine{};
}

void Engine::Apply(const Settings& next, Settings& applied) const {
  // Nothing differs (the usual block): nothing to tell. A NaN is never equal, so that a
  // value the module refused is offered again, as ApplyChanges() does.
  if (Same(next, applied)) return;
  if (bank == nullptr) {
    ApplyChanges(effect, next, applied, false);
    return;
  }
  const Settings before = applied;
  ApplyChanges(effect, next, applied, false);
  TakeChanges(effect, bank->parameters, next, before);
}

uint32_t GrowthWatch::Watch(const float* x, const float* y, uint32_t n, float loud,
                            uint32_t window) {
  for (uint32_t i = 0; i < n;) {
    const uint32_t m = std::min(n - i, window - filled_);
    float peak = peak_;
    // In this form (not std::max) the loops become vector maxima. NaN is the finite test's.
    for (uint32_t k = i; k < i + m; ++k) {
      const float a = std::fabs(x[k]);
      peak = a > peak ? a : peak;
    }
    if (y != nullptr) {
      for (uint32_t k = i; k < i + m; ++k) {
        const float a = std::fabs(y[k]);
        peak = a > peak ? a : peak;
      }
    }
    peak_ = peak;
    filled_ += m;
    i += m;
    if (filled_ < window) break;
    growing_ = peak_ > loud && peak_ >= GrowthFactor * lastPeak_ ? growing_ + 1 : 0;
    lastPeak_ = peak_;
    peak_ = 0.0f;
    filled_ = 0;
    if (growing_ >= GrowingWindows) {
      Reset();
      return i - 1;
    }
  }
  return n;
}

Timing Timing::ForRate(double rate) {
  return {Samples(rate, 0.005), Samples(rate, 0.010),
          Samples(rate, 0.010), Samples(rate, 0.002),
          Samples(rate, 0.005), Samples(rate, hostkit::TailContinuity::HoldSeconds),
          Samples(rate, 5.0),   Samples(rate, 0.002)};
}

Channel::~Channel() {
  for (Signal& s : signal_) {
    delete[] s.input;
    delete[] s.wetMain;
    delete[] s.wetNext;
  }
  delete[] pairBuffer_;
}

bool Channel::Init(const ModuleLink& link, uint32_t channels, int32_t sampleRate) {
  channels_ = std::clamp<uint32_t>(channels, 1, MaxChannels);
  sampleRate_ = sampleRate;
  blockLength_ = static_cast<uint32_t>(link.BlockLength());
  bool made = true;
  for (uint32_t c = 0; c < channels_; ++c) {
    Signal& s = signal_[c];
    s.input = new (std::nothrow) double[blockLength_]();
    s.wetMain = new (std::nothrow) float[blockLength_]();
    s.wetNext = new (std::nothrow) float[blockLength_]();
    made &= s.input != nullptr && s.wetMain != nullptr && s.wetNext != nullptr;
  }
  if (channels_ > 1) {
    // Both in one buffer, each starting on a cache line, so that the passes' vectors never
    // straddle two lines; filtered_ 256 bytes past a multiple of 4096 bytes from frames_.
    // Allocated apart, the output lay 4096 + 16 bytes after the input: a frame's output and
    // the next frame's input then share their low twelve address bits, and the processor
    // holds the bank's read of the one until its write of the other is done (some 2 % of
    // the plugin's time).
    constexpr std::size_t Line = 64 / sizeof(double), Apart = 256 / sizeof(double);
    const std::size_t samples = std::size_t(blockLength_) * channels_;
    const std::size_t room = (samples + Line - 1) / Line * Line;  // whole lines
    pairBuffer_ = new (std::nothrow) double[Line + room + ((Apart - room % 512) % 512) + room]();
    made &= pairBuffer_ != nullptr;
    if (pairBuffer_ != nullptr) {
      const auto at = reinterpret_cast<std::uintptr_t>(pairBuffer_);
      frames_ = pairBuffer_ + (Line - at / sizeof(double) % Line) % Line;
      filtered_ = frames_ + room + (Apart - room % 512) % 512;
    }
  }
  return made;
}

void Channel::Process(const float* const* in, float* const* out, uint32_t n,
                      const double* const cv[3], const Settings& settings, const Timing& timing) {
  bool composed = false;
  const uint32_t trigger = Filter(in, n, cv, settings, timing, out, composed);
  if (composed) {
    AfterBlock(settings, timing, n);
    fresh_ = false;
    return;
  }
  Finish(out, n, trigger, settings, timing);
}

bool Channel::Steady() const {
  return !next_.Filled() && guard_ == Guard::Normal && !wetGain_.Moving() && !dryGain_.Moving() &&
         wetGain_.Target() == 1.0f && dryGain_.Target() == 0.0f;
}

uint32_t Channel::Filter(const float* const* in, uint32_t n, const double* const cv[3],
                         const Settings& settings, const Timing& timing, float* const* out,
                         bool& composed) {
  Apply(main_, settings);
  Apply(next_, settings);
  const bool enabled = On(settings.value[PortEnabled]);
  const bool muted = On(settings.value[PortMute]);
  wetGain_.MoveTo(enabled && !muted ? 1.0f : 0.0f, timing.switchFade);
  dryGain_.MoveTo(enabled ? 0.0f : 1.0f, timing.switchFade);

  // The module skips its filter for a block of exact zeros, which would cut a ringing
  // filter's tail wherever the host's block boundaries fall: while the filter may ring, a
  // silent block goes to the module with its first sample 2^-1022, as every host of ours
  // hands it (TailContinuity.h). Such a block's output comes back as doubles, so that the
  // tail is followed far below what a float carries. Each channel has its own tail.
  bool silent[MaxChannels];
  Widen(in, n, silent);
  for (uint32_t c = 0; c < channels_; ++c) {
    Signal& s = signal_[c];
    s.tail.SetHold(timing.tailHold);
    s.carried = s.tail.Carry(silent[c]);
    if (s.carried && channels_ > 1) {
      double* frame = frames_ + c;
      for (uint32_t i = 0; i < n; ++i) frame[i * channels_] = 0.0;
      frame[0] = hostkit::TailContinuity::Nudge;
    }
  }
  const RunawayRule rule = RunawayRule::For(settings);
  // The usual block of a bank: every channel sounding, nothing fading and no growth to
  // watch. The output is then the filtered signal narrowed and clamped in one pass, unless
  // the guard must see a sample.
  if (main_.engine.bank != nullptr && Steady() && !rule.watchGrowth && !signal_[0].carried &&
      !signal_[1].carried) {
    if (RunBank(*main_.engine.bank, main_.engine.effect, false, n, cv, nullptr, out,
                rule.ceiling)) {
      for (uint32_t c = 0; c < channels_; ++c) signal_[c].growth.Reset();
      composed = true;
      return n;
    }
    return GuardTrigger(n, rule, timing);
  }
  bool quiet[MaxChannels] = {true, true};
  Run(main_, false, n, cv, quiet);
  if (next_.Filled()) Run(next_, true, n, cv, quiet);
  for (uint32_t c = 0; c < channels_; ++c) {
    Signal& s = signal_[c];
    if (!s.carried) continue;
    // The dry signal: silence (the nudge is none as a float).
    if (channels_ == 1) std::fill_n(s.input, n, 0.0);
    s.tail.Carried(quiet[c], n);
  }

  return GuardTrigger(n, rule, timing);
}

uint32_t Channel::GuardTrigger(uint32_t n, const RunawayRule& rule, const Timing& timing) {
  // Once fading out, the guard stays down until the block is over. The comparison is false
  // for NaN.
  if (guard_ != Guard::Normal && guard_ != Guard::FadingIn) return n;
  uint32_t trigger = n;
  for (uint32_t c = 0; c < channels_; ++c) {
    Signal& s = signal_[c];
    uint32_t at = FirstBeyond(s.wetMain, n, rule.ceiling);
    if (next_.Filled()) at = std::min(at, FirstBeyond(s.wetNext, at, rule.ceiling));
    if (!rule.watchGrowth) {
      s.growth.Reset();
    } else {
      at = std::min(at, s.growth.Watch(s.wetMain, next_.Filled() ? s.wetNext : nullptr, n,
                                       rule.loud, timing.growthWindow));
    }
    trigger = std::min(trigger, at);
  }
  return trigger;
}

void Channel::Finish(float* const* out, uint32_t n, uint32_t trigger, const Settings& settings,
                     const Timing& timing) {
  Compose(out, n, trigger, timing);
  AfterBlock(settings, timing, n);
  fresh_ = false;
}

void Channel::Run(Slot& slot, bool next, uint32_t n, const double* const cv[3],
                  bool quiet[MaxChannels]) {
  if (!slot.Filled()) {
    for (uint32_t c = 0; c < channels_; ++c) {
      std::fill_n(next ? signal_[c].wetNext : signal_[c].wetMain, n, 0.0f);
    }
    return;
  }
  if (slot.engine.bank != nullptr) {
    RunBank(*slot.engine.bank, slot.engine.effect, next, n, cv, quiet, nullptr, 0.0f);
    return;
  }
  Signal& s = signal_[0];
  float* wet = next ? s.wetNext : s.wetMain;
  if (s.carried) {
    quiet[0] &= RunCarried(slot.engine.effect, n, cv, wet);
  } else {
    RunInstance(slot.engine.effect, n, cv, wet);
  }
}

void Channel::RunInstance(ZelEffect* effect, uint32_t n, const double* const cv[3], float* wet) {
  if (effect == nullptr) {
    std::fill_n(wet, n, 0.0f);
    return;
  }
  Signal& s = signal_[0];
  hostkit::BlockPins pins(DoublePins, static_cast<int32_t>(n));
  pins.input[0].data = s.input;
  for (int i = 0; i < 3; ++i) pins.input[1 + i].data = const_cast<double*>(cv[i]);
  pins.output.format = FloatPins;
  pins.output.data = wet;
  pins.Process(effect);
}

bool Channel::RunCarried(ZelEffect* effect, uint32_t n, const double* const cv[3], float* wet) {
  if (effect == nullptr) {
    std::fill_n(wet, n, 0.0f);
    return true;
  }
  // The input buffer is read by then, and each instance gets it afresh.
  Signal& s = signal_[0];
  std::fill_n(s.input, n, 0.0);
  s.input[0] = hostkit::TailContinuity::Nudge;
  hostkit::BlockPins pins(DoublePins, static_cast<int32_t>(n));
  pins.input[0].data = s.input;
  for (int i = 0; i < 3; ++i) pins.input[1 + i].data = const_cast<double*>(cv[i]);
  pins.output.data = s.input;
  pins.Process(effect);
  const bool quiet = hostkit::TailContinuity::BelowEndLevel(s.input, n);
  Narrow(s.input, wet, n);
  return quiet;
}

// The plugins have one channel or a pair.
static_assert(MaxChannels == 2);

void Channel::Widen(const float* const* in, uint32_t n, bool silent[MaxChannels]) {
  if (channels_ == 1) {
    silent[0] = WidenAndTestSilence(in[0], signal_[0].input, n);
  } else {
    WidenPair(in[0], in[1], frames_, n, silent);
  }
}

bool Channel::RunBank(ChannelBank& bank, ZelEffect* effect, bool next, uint32_t n,
                      const double* const cv[3], bool quiet[MaxChannels], float* const* out,
                      float threshold) {
  // Only a control row moves the cutoff, Q or gain the bank holds.
  if (cv[0] == nullptr && cv[1] == nullptr && cv[2] == nullptr) {
    bank.ProcessBlock(frames_, filtered_, static_cast<int32_t>(n), nullptr, nullptr, nullptr);
  } else {
    const FilterParameters before = bank.parameters;
    bank.ProcessBlock(frames_, filtered_, static_cast<int32_t>(n), cv[0], cv[1], cv[2]);
    TellWriteBack(effect, before, bank.parameters);
  }
  if (out != nullptr && NarrowClampPair(filtered_, out[0], out[1], n, threshold, OutputLimit)) {
    return true;
  }
  const auto wet = [next](Signal& s) { return next ? s.wetNext : s.wetMain; };
  NarrowPair(filtered_, wet(signal_[0]), wet(signal_[1]), n);
  for (uint32_t c = 0; c < MaxChannels; ++c) {
    Signal& s = signal_[c];
    if (!s.carried) continue;
    // The channel's input is silence, written again once the filters have run: room for
    // its output as doubles.
    const double* frame = filtered_ + c;
    for (uint32_t i = 0; i < n; ++i) s.input[i] = frame[i * MaxChannels];
    quiet[c] &= hostkit::TailContinuity::BelowEndLevel(s.input, n);
    Narrow(s.input, wet(s), n);
  }
  return false;
}

const double* Channel::Dry(uint32_t c) const {
  return channels_ == 1 ? signal_[c].input : frames_ + c;
}

void Channel::Compose(float* const* out, uint32_t n, uint32_t trigger, const Timing& timing) {
  // Nothing moving: the heard signal as it is.
  if (!next_.Filled() && guard_ == Guard::Normal && trigger == n && !wetGain_.Moving() &&
      !dryGain_.Moving()) {
    const float wet = wetGain_.Target(), dry = dryGain_.Target();
    if (wet == 1.0f && dry == 0.0f) {
      // Finite here (no runaway), but a stable filter may still be louder than the limit.
      for (uint32_t c = 0; c < channels_; ++c) ClampToLimit(signal_[c].wetMain, out[c], n);
      return;
    }
    if (wet == 0.0f) {
      for (uint32_t c = 0; c < channels_; ++c) {
        const double* input = Dry(c);
        for (uint32_t i = 0; i < n; ++i) {
          out[c][i] = dry == 0.0f ? 0.0f : Bound(float(input[i * channels_]));
        }
      }
      return;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    // The fades, the same for every channel.
    float fade = 0.0f;  // of the order change: 0 main alone, 1 next alone
    if (next_.Filled()) {
      if (nextAge_ >= timing.orderWarmUp) {
        if (nextAge_ == timing.orderWarmUp) crossfade_.MoveTo(1.0f, timing.orderFade);
        fade = crossfade_.Next();
      }
      ++nextAge_;
    }
    if (i == trigger) {
      for (uint32_t c = 0; c < channels_; ++c) signal_[c].growth.Reset();
      guard_ = Guard::FadingOut;
      guardGain_.MoveTo(0.0f, timing.guardFadeOut);
      ++runaways_;
      if (sinceRunaway_ >= timing.reportQuiet) runawayToReport_ = true;
      sinceRunaway_ = 0;
    }
    const float g = guard_ == Guard::Holding ? 0.0f : guardGain_.Next();
    if (guard_ == Guard::FadingOut && !guardGain_.Moving()) {
      guard_ = Guard::Holding;
      swapDue_ = true;
    }
    if (guard_ == Guard::FadingIn && !guardGain_.Moving()) guard_ = Guard::Normal;
    const float wg = wetGain_.Next(), dg = dryGain_.Next();
    for (uint32_t c = 0; c < channels_; ++c) {
      const Signal& s = signal_[c];
      const float x = float(Dry(c)[i * channels_]);
      float w = s.wetMain[i];
      if (next_.Filled()) {
        if (fade == 1.0f) {
          w = s.wetNext[i];
        } else if (fade != 0.0f) {
          w = (1.0f - fade) * Bound(w) + fade * Bound(s.wetNext[i]);
        }
      }
      w = g == 1.0f ? Bound(w) : g * Bound(w);
      float y;
      if (wg == 1.0f && dg == 0.0f) {
        y = w;
      } else if (wg == 0.0f && dg == 1.0f) {
        y = x;
      } else {
        y = wg * w + (dg == 0.0f ? 0.0f : dg * x);
      }
      out[c][i] = Bound(y);
    }
  }
}

void Channel::Ring() {
  for (Signal& s : signal_) s.tail.Ring();
}

void Channel::AfterBlock(const Settings& settings, const Timing& timing, uint32_t n) {
  sinceRunaway_ = std::min<uint64_t>(sinceRunaway_ + n, ~uint64_t(0) / 2);
  if (next_.Filled() && nextAge_ > timing.orderWarmUp && !crossfade_.Moving()) {
    LeaveBehind(main_);
    main_ = std::exchange(next_, Slot{});
  }
  if (swapDue_) {
    // Whatever ran away is of no more use: its state is what ran away. A spare made in
    // advance takes over below; without one the filter heard is cleared and goes on, so
    // that it recovers at once in any host.
    Retire(next_);
    if (spare_.Filled()) {
      Retire(main_);
    } else if (main_.Filled()) {
      ClearState(main_.engine);
      guard_ = Guard::FadingIn;
      guardGain_.MoveTo(1.0f, timing.guardFadeIn);
      Ring();
    }
    swapDue_ = false;
  }
  if (guard_ == Guard::Holding && !main_.Filled() && spare_.Filled()) {
    main_ = std::exchange(spare_, Slot{});
    Apply(main_, settings);
    guard_ = Guard::FadingIn;
    guardGain_.MoveTo(1.0f, timing.guardFadeIn);
    Ring();
  }
}

void Channel::TakeOrderChange(Engine engine, Engine spare, int32_t order, const Settings& made,
                              const Timing& timing) {
  if (spare.Filled()) {
    Retire(spare_);
    spare_ = {spare, made, order};
  }
  if (!engine.Filled()) return;
  // It may have run before (a filter left behind by an earlier change).
  ClearState(engine);
  if (fresh_ && main_.Filled()) {
    // Nothing heard yet since activation: the new order simply replaces the old one.
    LeaveBehind(main_);
    main_ = {engine, made, order};
  } else if (!main_.Filled()) {
    // Holding after a runaway with no spare: the new filter takes over from silence.
    main_ = {engine, made, order};
    if (guard_ == Guard::Holding) {
      guard_ = Guard::FadingIn;
      guardGain_.MoveTo(1.0f, timing.guardFadeIn);
    }
  } else if (next_.Filled() || order == HeadingOrder()) {
    Retire(engine);  // nothing to change (or already changing)
  } else {
    next_ = {engine, made, order};
    nextAge_ = 0;
    crossfade_.Jump(0.0f);
    Ring();
  }
}

void Channel::TakeSpare(Engine spare, int32_t order, const Settings& made) {
  if (!spare.Filled()) return;
  if (spare_.Filled()) {
    Retire(spare);
    return;
  }
  spare_ = {spare, made, order};
}

void Channel::Reapply(Port port) {
  for (Slot* slot : {&main_, &next_, &spare_}) slot->applied.value[port] = NAN;
}

int32_t Channel::HeadingOrder() const {
  if (next_.Filled()) return next_.order;
  if (main_.Filled()) return main_.order;
  return spare_.Filled() ? spare_.order : lastOrder_;
}

bool Channel::TakeRunawayReport() {
  const bool report = runawayToReport_;
  runawayToReport_ = false;
  return report;
}

void Channel::LeaveBehind(Slot& slot) {
  if (keepLeftBehind_ && !leftBehind_.Filled() && slot.Filled()) {
    lastOrder_ = slot.order;
    leftBehind_ = std::exchange(slot, Slot{});
  } else {
    Retire(slot);
  }
}

Channel::LeftBehind Channel::TakeLeftBehind() {
  if (!leftBehind_.Filled()) return {};
  const Slot slot = std::exchange(leftBehind_, Slot{});
  return {slot.engine, slot.applied, slot.order};
}

void Channel::ClearState(const Engine& engine) {
  if (engine.bank != nullptr) {
    engine.bank->Reset();
    return;
  }
  if (engine.effect == nullptr) return;
  clearInput_[0] = NAN;
  hostkit::BlockPins pins(DoublePins, MinConvertedPinLength);
  pins.input[0].data = clearInput_;
  pins.output.format = FloatPins;
  pins.output.data = clearOutput_;
  pins.Process(engine.effect);
}

void Channel::Retire(Slot& slot) {
  if (slot.Filled()) lastOrder_ = slot.order;
  Retire(slot.engine);
}

void Channel::Retire(Engine& engine) {
  if (!engine.Filled()) return;
  // The bridge keeps room for every filter that can exist before it asks for new ones, so
  // the list is never full here; if it were, the filter would be left to the process rather
  // than freed on the audio thread.
  if (retiredCount_ < RetiredSlots) retired_[retiredCount_++] = engine;
  engine = Engine{};
}

void Channel::Apply(Slot& slot, const Settings& settings) {
  if (slot.Filled()) slot.engine.Apply(settings, slot.applied);
}

void Channel::Reset(const ModuleLink& link, const Settings& settings, int32_t order, bool start) {
  for (int i = 0; i < retiredCount_; ++i) retired_[i].Unload(link);
  retiredCount_ = 0;
  if (next_.Filled()) {
    main_.engine.Unload(link);
    main_ = std::exchange(next_, Slot{});
  }
  leftBehind_.engine.Unload(link);
  leftBehind_ = Slot{};
  if (!main_.Filled() && spare_.Filled()) main_ = std::exchange(spare_, Slot{});
  for (Slot* slot : {&main_, &spare_}) {
    if (!slot->Filled()) *slot = {MakeEngine(link, settings, order, false), settings, order};
    if (slot->order != order) {
      slot->engine.SetOrder(link, order);
      slot->order = order;
    }
    Apply(*slot, settings);
    if (start) slot->engine.Start(link);
  }
  const bool enabled = On(settings.value[PortEnabled]);
  wetGain_.Jump(enabled && !On(settings.value[PortMute]) ? 1.0f : 0.0f);
  dryGain_.Jump(enabled ? 0.0f : 1.0f);
  guard_ = Guard::Normal;
  guardGain_.Jump(1.0f);
  for (Signal& s : signal_) {
    s.growth.Reset();
    s.tail.Reset();
  }
  swapDue_ = false;
  fresh_ = true;
}

void Channel::Stop(const ModuleLink& link) {
  main_.engine.Stop(link);
  next_.engine.Stop(link);
  spare_.engine.Stop(link);
}

void Channel::Destroy(const ModuleLink& link) {
  for (int i = 0; i < retiredCount_; ++i) retired_[i].Unload(link);
  retiredCount_ = 0;
  for (Slot* slot : {&main_, &next_, &spare_, &leftBehind_}) {
    slot->engine.Unload(link);
    *slot = Slot{};
  }
}

}  // namespace bridge
