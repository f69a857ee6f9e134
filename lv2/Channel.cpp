#include "Channel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "BlockPins.h"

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

}  // namespace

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
  delete[] input_;
  delete[] wetMain_;
  delete[] wetNext_;
}

bool Channel::Init(const ModuleLink& link) {
  blockLength_ = static_cast<uint32_t>(link.BlockLength());
  input_ = new (std::nothrow) double[blockLength_]();
  wetMain_ = new (std::nothrow) float[blockLength_]();
  wetNext_ = new (std::nothrow) float[blockLength_]();
  return input_ != nullptr && wetMain_ != nullptr && wetNext_ != nullptr;
}

void Channel::Process(const float* in, float* out, uint32_t n, const double* const cv[3],
                      const Settings& settings, const Timing& timing) {
  const uint32_t trigger = Filter(in, n, cv, settings, timing);
  Finish(out, n, trigger, settings, timing);
}

uint32_t Channel::Filter(const float* in, uint32_t n, const double* const cv[3],
                         const Settings& settings, const Timing& timing) {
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
  // tail is followed far below what a float carries: written over the input buffer, which
  // the module has read by then and which each instance gets afresh.
  const bool silent = WidenAndTestSilence(in, input_, n);
  tail_.SetHold(timing.tailHold);
  if (!tail_.Carry(silent)) {
    Run(main_.effect, n, cv, wetMain_);
    if (next_.Filled()) Run(next_.effect, n, cv, wetNext_);
  } else {
    bool quiet = RunCarried(main_.effect, n, cv, wetMain_);
    if (next_.Filled()) quiet &= RunCarried(next_.effect, n, cv, wetNext_);
    std::fill_n(input_, n, 0.0);  // the dry signal: silence
    tail_.Carried(quiet, n);
  }

  // Once fading out, the guard stays down until the block is over. The comparison is false
  // for NaN.
  if (guard_ != Guard::Normal && guard_ != Guard::FadingIn) return n;
  const RunawayRule rule = RunawayRule::For(settings);
  uint32_t trigger = FirstBeyond(wetMain_, n, rule.ceiling);
  if (next_.Filled()) trigger = std::min(trigger, FirstBeyond(wetNext_, trigger, rule.ceiling));
  if (!rule.watchGrowth) {
    growth_.Reset();
    return trigger;
  }
  const uint32_t grown = growth_.Watch(wetMain_, next_.Filled() ? wetNext_ : nullptr, n, rule.loud,
                                       timing.growthWindow);
  return std::min(trigger, grown);
}

void Channel::Finish(float* out, uint32_t n, uint32_t trigger, const Settings& settings,
                     const Timing& timing) {
  Compose(out, n, trigger, timing);
  AfterBlock(settings, timing, n);
  fresh_ = false;
}

void Channel::Run(ZelEffect* effect, uint32_t n, const double* const cv[3], float* wet) {
  if (effect == nullptr) {
    std::fill_n(wet, n, 0.0f);
    return;
  }
  hostkit::BlockPins pins(DoublePins, static_cast<int32_t>(n));
  pins.input[0].data = input_;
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
  std::fill_n(input_, n, 0.0);
  input_[0] = hostkit::TailContinuity::Nudge;
  hostkit::BlockPins pins(DoublePins, static_cast<int32_t>(n));
  pins.input[0].data = input_;
  for (int i = 0; i < 3; ++i) pins.input[1 + i].data = const_cast<double*>(cv[i]);
  pins.output.data = input_;
  pins.Process(effect);
  const bool quiet = hostkit::TailContinuity::BelowEndLevel(input_, n);
  Narrow(input_, wet, n);
  return quiet;
}

void Channel::Compose(float* out, uint32_t n, uint32_t trigger, const Timing& timing) {
  // Nothing moving: the heard signal as it is.
  if (!next_.Filled() && guard_ == Guard::Normal && trigger == n && !wetGain_.Moving() &&
      !dryGain_.Moving()) {
    const float wet = wetGain_.Target(), dry = dryGain_.Target();
    if (wet == 1.0f && dry == 0.0f) {
      // Finite here (no runaway), but a stable filter may still be louder than the limit.
      ClampToLimit(wetMain_, out, n);
      return;
    }
    if (wet == 0.0f) {
      for (uint32_t i = 0; i < n; ++i) out[i] = dry == 0.0f ? 0.0f : Bound(float(input_[i]));
      return;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    float w = wetMain_[i];
    if (next_.Filled()) {
      const float x = wetNext_[i];
      float c = 0.0f;
      if (nextAge_ >= timing.orderWarmUp) {
        if (nextAge_ == timing.orderWarmUp) crossfade_.MoveTo(1.0f, timing.orderFade);
        c = crossfade_.Next();
      }
      ++nextAge_;
      if (c == 1.0f) {
        w = x;
      } else if (c != 0.0f) {
        w = (1.0f - c) * Bound(w) + c * Bound(x);
      }
    }
    if (i == trigger) {
      growth_.Reset();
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
    w = g == 1.0f ? Bound(w) : g * Bound(w);
    const float wg = wetGain_.Next(), dg = dryGain_.Next();
    float y;
    if (wg == 1.0f && dg == 0.0f) {
      y = w;
    } else if (wg == 0.0f && dg == 1.0f) {
      y = float(input_[i]);
    } else {
      y = wg * w + (dg == 0.0f ? 0.0f : dg * float(input_[i]));
    }
    out[i] = Bound(y);
  }
}

void Channel::AfterBlock(const Settings& settings, const Timing& timing, uint32_t n) {
  sinceRunaway_ = std::min<uint64_t>(sinceRunaway_ + n, ~uint64_t(0) / 2);
  if (next_.Filled() && nextAge_ > timing.orderWarmUp && !crossfade_.Moving()) {
    LeaveBehind(main_);
    main_ = std::exchange(next_, Slot{});
  }
  if (swapDue_) {
    // Whatever ran away is of no more use: its state is what ran away. A spare made in
    // advance takes over below; without one the instance heard is cleared and goes on, so
    // that the filter recovers at once in any host.
    Retire(next_);
    if (spare_.Filled()) {
      Retire(main_);
    } else if (main_.Filled()) {
      ClearState(main_.effect);
      guard_ = Guard::FadingIn;
      guardGain_.MoveTo(1.0f, timing.guardFadeIn);
      tail_.Ring();
    }
    swapDue_ = false;
  }
  if (guard_ == Guard::Holding && !main_.Filled() && spare_.Filled()) {
    main_ = std::exchange(spare_, Slot{});
    Apply(main_, settings);
    guard_ = Guard::FadingIn;
    guardGain_.MoveTo(1.0f, timing.guardFadeIn);
    tail_.Ring();
  }
}

void Channel::TakeOrderChange(ZelEffect* effect, ZelEffect* spare, int32_t order,
                              const Settings& made, const Timing& timing) {
  if (spare != nullptr) {
    Retire(spare_);
    spare_ = {spare, made, order};
  }
  if (effect == nullptr) return;
  // It may have run before (an instance left behind by an earlier change).
  ClearState(effect);
  if (fresh_ && main_.Filled()) {
    // Nothing heard yet since activation: the new order simply replaces the old one.
    LeaveBehind(main_);
    main_ = {effect, made, order};
  } else if (!main_.Filled()) {
    // Holding after a runaway with no spare: the new instance takes over from silence.
    main_ = {effect, made, order};
    if (guard_ == Guard::Holding) {
      guard_ = Guard::FadingIn;
      guardGain_.MoveTo(1.0f, timing.guardFadeIn);
    }
  } else if (next_.Filled() || order == HeadingOrder()) {
    Retire(effect);  // nothing to change (or already changing)
  } else {
    next_ = {effect, made, order};
    nextAge_ = 0;
    crossfade_.Jump(0.0f);
    tail_.Ring();
  }
}

void Channel::TakeSpare(ZelEffect* spare, int32_t order, const Settings& made) {
  if (spare == nullptr) return;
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
  const Slot slot = std::exchange(leftBehind_, Slot{});
  return {slot.effect, slot.applied, slot.order};
}

void Channel::ClearState(ZelEffect* effect) {
  if (effect == nullptr) return;
  clearInput_[0] = NAN;
  hostkit::BlockPins pins(DoublePins, MinConvertedPinLength);
  pins.input[0].data = clearInput_;
  pins.output.format = FloatPins;
  pins.output.data = clearOutput_;
  pins.Process(effect);
}

void Channel::Retire(Slot& slot) {
  if (slot.Filled()) lastOrder_ = slot.order;
  Retire(slot.effect);
}

void Channel::Retire(ZelEffect*& effect) {
  if (effect == nullptr) return;
  // The bridge keeps room for every instance that can exist before it asks for new ones,
  // so the list is never full here; if it were, the instance would be left to the process
  // rather than freed on the audio thread.
  if (retiredCount_ < RetiredSlots) retired_[retiredCount_++] = effect;
  effect = nullptr;
}

void Channel::Apply(Slot& slot, const Settings& settings) {
  if (slot.Filled()) ApplyChanges(slot.effect, settings, slot.applied, false);
}

void Channel::Reset(const ModuleLink& link, const Settings& settings, int32_t order, bool start) {
  for (int i = 0; i < retiredCount_; ++i) link.Unload(retired_[i]);
  retiredCount_ = 0;
  if (next_.Filled()) {
    link.Unload(main_.effect);
    main_ = std::exchange(next_, Slot{});
  }
  link.Unload(leftBehind_.effect);
  leftBehind_ = Slot{};
  if (!main_.Filled() && spare_.Filled()) main_ = std::exchange(spare_, Slot{});
  for (Slot* slot : {&main_, &spare_}) {
    if (!slot->Filled()) *slot = {link.Make(settings, order, false), settings, order};
    if (slot->order != order) {
      link.SetOrder(slot->effect, order);
      slot->order = order;
    }
    Apply(*slot, settings);
    // A start also clears the filter's state.
    if (start) link.Start(slot->effect);
  }
  const bool enabled = On(settings.value[PortEnabled]);
  wetGain_.Jump(enabled && !On(settings.value[PortMute]) ? 1.0f : 0.0f);
  dryGain_.Jump(enabled ? 0.0f : 1.0f);
  guard_ = Guard::Normal;
  guardGain_.Jump(1.0f);
  growth_.Reset();
  swapDue_ = false;
  tail_.Reset();
  fresh_ = true;
}

void Channel::Stop(const ModuleLink& link) {
  link.Stop(main_.effect);
  link.Stop(next_.effect);
  link.Stop(spare_.effect);
}

void Channel::Destroy(const ModuleLink& link) {
  for (int i = 0; i < retiredCount_; ++i) link.Unload(retired_[i]);
  retiredCount_ = 0;
  for (Slot* slot : {&main_, &next_, &spare_, &leftBehind_}) {
    link.Unload(slot->effect);
    *slot = Slot{};
  }
}

}  // namespace bridge
