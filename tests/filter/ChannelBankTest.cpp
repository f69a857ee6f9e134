// The bank of channels against one instance of the module per channel, both fed the same
// random sessions: every output sample and the parameters left after every block must have
// the same bits, at every lane width and for every channel count from 1 to 17.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "filter/block/BlockProcessing.h"
#include "filter/channels/ChannelBank.h"
#include "filter/design/ElementaryFunctions.h"
#include "host/HostCallback.h"
#include "params/PropertyRules.h"
#include "vector/ProcessorIndex.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// One instance's signal state, run through the module's own block code at double pins, as
// the instance's ProcessBlock runs it.
class Instance {
 public:
  Instance(int32_t maxFrames, int32_t rate, double fullScale, const FilterParameters& start)
      : parameters(start),
        sampleRate_(rate),
        fullScale_(fullScale),
        work_(maxFrames),
        cutoffBuffer_(maxFrames),
        qBuffer_(maxFrames),
        gainBuffer_(maxFrames) {
    FreshSections();
  }

  // What the instance's order property does.
  void SetOrder(int32_t order) {
    if (order == parameters.order) return;
    parameters.order = order;
    FreshSections();
  }
  // What the instance's sample rate setting does.
  void SetRate(int32_t rate) {
    if (rate == sampleRate_) return;
    sampleRate_ = rate;
    lastCutoff_ = -1.0;
    lastQ_ = -1.0;
  }
  // What StartProcessing does to the signal state (it keeps the design in force).
  void Restart() {
    for (BiquadState& s : states_) s = BiquadState{};
    lastOutput_ = 0.0;
  }

  void Run(const double* in, double* out, int32_t frames, const double* cutoff, const double* q,
           const double* gain) {
    BiquadCoefficients* coeffs[MaxSections];
    BiquadState* states[MaxSections];
    for (int32_t k = 0; k < MaxSections; ++k) {
      coeffs[k] = &coeffs_[k];
      states[k] = &states_[k];
    }
    BlockFields block{.sampleRate = sampleRate_,
                      .sectionCount = parameters.order / 2,
                      .parameters = parameters,
                      .lastCutoffHz = lastCutoff_,
                      .lastQ = lastQ_,
                      .lastOutput = lastOutput_,
                      .fullScale = fullScale_,
                      .invFullScale = 1.0 / fullScale_,
                      .sectionCoeffs = coeffs,
                      .sectionStates = states,
                      .workBuffer = work_.data(),
                      .cutoffModBuffer = cutoffBuffer_.data(),
                      .qModBuffer = qBuffer_.data(),
                      .gainModBuffer = gainBuffer_.data(),
                      .designer = designer_,
                      .blockBufferLength = static_cast<int32_t>(work_.size())};
    PinTypeRecord pins[5] = {};
    const double* sources[4] = {in, cutoff, q, gain};
    PinTypeRecord* inputs[4] = {};
    for (int pin = 0; pin < 4; ++pin) {
      pins[pin].data = const_cast<double*>(sources[pin]);
      pins[pin].format = FormatDouble;
      pins[pin].length = frames;
      inputs[pin] = sources[pin] != nullptr ? &pins[pin] : nullptr;
    }
    pins[4].data = out;
    pins[4].format = FormatDouble;
    pins[4].length = frames;
    PinTypeRecord* outputs[1] = {&pins[4]};
    FilterBlock(block, inputs, outputs);
    parameters = block.parameters;
  }

  FilterParameters parameters;

 private:
  void FreshSections() {
    for (int32_t k = 0; k < MaxSections; ++k) {
      coeffs_[k] = BiquadCoefficients{};
      states_[k] = BiquadState{};
    }
    lastCutoff_ = -1.0;
    lastQ_ = -1.0;
  }

  int32_t sampleRate_;
  double fullScale_;
  double lastCutoff_ = -1.0;
  double lastQ_ = -1.0;
  double lastOutput_ = 0.0;
  BiquadCoefficients coeffs_[MaxSections];
  BiquadState states_[MaxSections];
  std::vector<double> work_, cutoffBuffer_, qBuffer_, gainBuffer_;
  SectionDesigner designer_;
};

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// An output sample: the same bits, except that IEEE 754 leaves open which NaN an operation
// on NaNs gives (and the compiler may swap the operands of a product or a sum), so any NaN
// matches any NaN.
bool SameSample(double a, double b) {
  return SameBits(a, b) || (std::isnan(a) && std::isnan(b));
}

// Field by field, bit for bit; empty when equal.
std::string ParameterDifference(const FilterParameters& a, const FilterParameters& b) {
  std::string d;
  const auto range = [&](const char* name, const ParameterRange& x, const ParameterRange& y) {
    if (!SameBits(x.value, y.value) || !SameBits(x.minimum, y.minimum) ||
        !SameBits(x.maximum, y.maximum)) {
      d += std::string(name) + " " + std::to_string(x.value) + " vs " + std::to_string(y.value) +
           "; ";
    }
  };
  range("cutoff", a.cutoff, b.cutoff);
  range("q", a.q, b.q);
  range("gain", a.gain, b.gain);
  if (!SameBits(a.gainLinear, b.gainLinear)) d += "gainLinear; ";
  if (!SameBits(a.mix, b.mix) || !SameBits(a.feedback, b.feedback)) d += "mix/feedback; ";
  if (a.mute != b.mute || a.bypass != b.bypass || a.order != b.order) d += "switches; ";
  return d;
}

// A random session: settings that change between blocks, a shared control row on any of
// the three control pins, and per channel a kind of input for every block.
class Session {
 public:
  explicit Session(uint32_t seed) : random_(seed) {}

  double Uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }
  int32_t Pick(int32_t count) {
    return std::uniform_int_distribution<int32_t>(0, count - 1)(random_);
  }
  bool Chance(double p) { return Uniform(0.0, 1.0) < p; }

  // One channel's block of input: noise, or one of the kinds the block steps treat apart.
  void Input(double* samples, std::ptrdiff_t stride, int32_t frames) {
    const int32_t kind = Pick(14);
    const double amplitude = Chance(0.2) ? 30000.0 : Uniform(0.01, 1.5);
    for (int32_t s = 0; s < frames; ++s) {
      double x = Uniform(-amplitude, amplitude);
      // clang-format off
      switch (kind) {
        case 0: x = 0.0; break;                                       // silence
        case 1: x = s == 0 ? -0.0 : (s % 7 == 3 ? NaN : 0.0); break;  // silent all the same
        case 2: if (s == frames / 2) x = NaN; break;
        case 3: if (s % 17 == 5) x = s % 2 ? Inf : -Inf; break;
        case 4: x = Uniform(-1.0, 1.0) * 1e300; break;                // overflows inside the run
        case 5: if (s % 5 == 0) x = -0.0; break;
        case 6: if (s > frames / 3) x = 0.0; break;                   // sound, then exact zeros
        case 7: if (s == 0) x = NaN; break;
        // -0.0 that is no silence, which the feedback step turns into +0.0 after a
        // positive output.
        case 8: x = s == frames - 1 ? 1e-300 : -0.0; break;
        case 9: if (s % 3 != 0) x = -0.0; break;
        default: break;
      }
      // clang-format on
      samples[s * stride] = x;
    }
  }

  // A control row: steady, a step, a ramp, noise, with NaN and beyond full scale now and
  // then.
  void Control(double* row, int32_t frames, double fullScale) {
    const int32_t kind = Pick(6);
    const double a = Uniform(-1.0, 1.0) * fullScale;
    const double b = Uniform(-1.0, 1.0) * fullScale;
    for (int32_t s = 0; s < frames; ++s) {
      double x = a;
      switch (kind) {
        case 1:
          x = s < frames / 2 ? a : b;
          break;
        case 2:
          x = a + (b - a) * s / frames;
          break;
        case 3:
          x = Uniform(-1.0, 1.0) * fullScale;
          break;
        case 4:
          x = s == frames - 1 && b > 0.0 ? NaN : a * 1.5;
          break;
        case 5:
          x = s % 9 == 0 ? b : a;
          break;
        default:
          break;
      }
      row[s] = x;
    }
  }

 private:
  std::mt19937 random_;
};

struct Setup {
  int32_t channels;
  int32_t width;
};

class ChannelBankDifferential : public testing::TestWithParam<Setup> {
 protected:
  void TearDown() override { ChannelBank::CapLaneWidth(8); }
};

TEST_P(ChannelBankDifferential, MatchesOneInstancePerChannel) {
  const int32_t C = GetParam().channels;
  ChannelBank::CapLaneWidth(GetParam().width);
  // Every width this processor has is taken when allowed (8 wherever AVX2 is).
  const int32_t processorWidth = ProcessorIndex() >= ProcessorAvx2   ? 8
                                 : ProcessorIndex() >= ProcessorSse2 ? 2
                                                                     : 1;
  ASSERT_EQ(ChannelBank::LaneWidth(), std::min(GetParam().width, processorWidth));
  constexpr int32_t MaxFrames = 300;
  constexpr int32_t Blocks = 14;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    Session session(seed * 1000 + C * 16 + GetParam().width);
    // Powers of two, whose inverse divides exactly, and others (at 1000 x / 1000 and
    // x * 0.001 differ in one sample of seven).
    const double fullScales[] = {1.0, FullScale16, FullScale32, 1000.0};
    const double fullScale = fullScales[session.Pick(4)];
    int32_t rate = session.Chance(0.5) ? 48000 : 44100;
    FilterParameters start{};
    SetDefaults(start);
    ChannelBank bank(C, MaxFrames);
    bank.parameters = start;
    bank.sampleRate = rate;
    bank.fullScale = fullScale;
    bank.Reset();
    std::vector<Instance> instances;
    for (int32_t c = 0; c < C; ++c) instances.emplace_back(MaxFrames, rate, fullScale, start);

    std::vector<double> in(static_cast<std::size_t>(MaxFrames) * C), out(in.size());
    std::vector<double> mono(MaxFrames), monoOut(MaxFrames);
    std::vector<double> controls[3];
    for (auto& row : controls) row.resize(MaxFrames);
    for (int32_t block = 0; block < Blocks; ++block) {
      // The host's changes before the block, made alike on the bank and every instance.
      FilterParameters& p = bank.parameters;
      if (block == 0 || session.Chance(0.3)) {
        const int32_t order = 2 * (1 + session.Pick(MaxSections));
        p.order = order;
        for (auto& instance : instances) instance.SetOrder(order);
      }
      if (session.Chance(0.4)) p.cutoff.value = session.Uniform(p.cutoff.minimum, p.cutoff.maximum);
      if (session.Chance(0.3)) p.q.value = session.Uniform(p.q.minimum, p.q.maximum);
      if (session.Chance(0.3)) {
        p.gain.value = session.Chance(0.2) ? 0.0 : session.Uniform(p.gain.minimum, p.gain.maximum);
        p.gainLinear = DecibelsToGain(p.gain.value);
        // A factor of 0, which no dB within the range gives: the gain stage writes +0.
        if (session.Chance(0.1)) p.gainLinear = 0.0;
      }
      // A gain range of one value: the modulated gain's span is 0.
      if (session.Chance(0.05)) p.gain.minimum = p.gain.maximum = p.gain.value;
      // No mix and no feedback come as +0.0 or -0.0 (which the properties keep as set).
      const auto zero = [&] { return session.Chance(0.5) ? 0.0 : -0.0; };
      if (session.Chance(0.3)) p.mix = session.Chance(0.3) ? zero() : session.Uniform(0.0, 1.0);
      if (session.Chance(0.3))
        p.feedback = session.Chance(0.4) ? zero() : session.Uniform(0.0, 0.95);
      p.bypass = session.Chance(0.06);
      p.mute = session.Chance(0.06);
      if (session.Chance(0.05)) {
        rate = rate == 48000 ? 96000 : 48000;
        bank.sampleRate = rate;
        for (auto& instance : instances) instance.SetRate(rate);
      }
      if (session.Chance(0.05)) {
        bank.Reset();
        for (auto& instance : instances) instance.Restart();
      }
      for (auto& instance : instances) {
        const int32_t order = instance.parameters.order;
        instance.parameters = p;
        instance.parameters.order = order;
      }

      const int32_t frames = 1 + session.Pick(session.Chance(0.3) ? 8 : MaxFrames);
      for (int32_t c = 0; c < C; ++c) session.Input(in.data() + c, C, frames);
      const double* rows[3] = {};
      for (int32_t pin = 0; pin < 3; ++pin) {
        if (!session.Chance(0.35)) continue;
        session.Control(controls[pin].data(), frames, fullScale);
        rows[pin] = controls[pin].data();
      }
      const bool inPlace = session.Chance(0.3);
      double* bankOut = inPlace ? in.data() : out.data();
      const std::vector<double> input(in.begin(), in.begin() + frames * C);
      bank.ProcessBlock(in.data(), bankOut, frames, rows[0], rows[1], rows[2]);

      const FilterParameters sharedAfter = bank.parameters;
      int32_t ran = 0;
      std::vector<bool> silentHere(C);
      for (int32_t c = 0; c < C; ++c) {
        for (int32_t s = 0; s < frames; ++s) mono[s] = input[s * C + c];
        instances[c].Run(mono.data(), monoOut.data(), frames, rows[0], rows[1], rows[2]);
        for (int32_t s = 0; s < frames; ++s) {
          ASSERT_TRUE(SameSample(monoOut[s], bankOut[s * C + c]))
              << "seed " << seed << " block " << block << " channel " << c << " frame " << s
              << ": instance " << monoOut[s] << ", bank " << bankOut[s * C + c] << " (input "
              << input[s * C + c] << ", order " << p.order << ")";
        }
        const bool silent =
            mono[0] == 0.0 && std::none_of(mono.begin() + 1, mono.begin() + frames,
                                           [](double x) { return x < 0.0 || x > 0.0; });
        silentHere[c] = silent;
        ran += !silent;
      }
      // The shared parameters are what the instances that ran leave; with every channel
      // silent, what they all keep.
      for (int32_t c = 0; c < C; ++c) {
        // A silent channel's instance keeps the parameters from before the block; the
        // bank, holding one setting, takes what the others leave (and every instance is
        // given the bank's setting before the next block).
        if (ran > 0 && silentHere[c] && p.bypass == 0 && p.mute == 0) continue;
        ASSERT_EQ(ParameterDifference(instances[c].parameters, sharedAfter), "")
            << "seed " << seed << " block " << block << " channel " << c;
      }
    }
  }
}

// Without feedback the lanes take each frame's input as the cascade's input, which is what
// the feedback step gives except for -0.0: after a +0.0 output, -0.0 + 0 * 0.0 is +0.0. Above
// a quarter of the rate a1 and a2 are positive, so a run of -0.0 from a fresh state leaves
// -0.0 in every section if taken as it is, and +0.0 the instance's way.
TEST_P(ChannelBankDifferential, NegativeZeroAfterFreshStateAsTheFeedbackStepGivesIt) {
  const int32_t C = GetParam().channels;
  ChannelBank::CapLaneWidth(GetParam().width);
  constexpr int32_t Frames = 64;
  FilterParameters p{};
  SetDefaults(p);
  p.cutoff.maximum = 20000.0;
  p.cutoff.value = 15000.0;
  p.order = 2;
  ChannelBank bank(C, Frames);
  bank.parameters = p;
  bank.sampleRate = 44100;
  bank.Reset();
  std::vector<double> in(static_cast<std::size_t>(Frames) * C, -0.0);
  for (int32_t c = 0; c < C; ++c) in[(Frames - 1) * C + c] = 1.0;  // no silence
  std::vector<double> out(in.size());
  bank.ProcessBlock(in.data(), out.data(), Frames, nullptr, nullptr, nullptr);
  Instance instance(Frames, 44100, 1.0, p);
  std::vector<double> mono(Frames, -0.0), monoOut(Frames);
  mono[Frames - 1] = 1.0;
  instance.Run(mono.data(), monoOut.data(), Frames, nullptr, nullptr, nullptr);
  EXPECT_FALSE(std::signbit(monoOut[2]));
  for (int32_t c = 0; c < C; ++c) {
    for (int32_t s = 0; s < Frames; ++s) {
      ASSERT_TRUE(SameBits(monoOut[s], out[s * C + c])) << "channel " << c << " frame " << s;
    }
  }
}

std::vector<Setup> Setups() {
  std::vector<Setup> setups;
  for (int32_t width : {1, 2, 4, 8}) {
    for (int32_t channels = 1; channels <= 17; ++channels) setups.push_back({channels, width});
  }
  return setups;
}

INSTANTIATE_TEST_SUITE_P(EveryCountAndWidth, ChannelBankDifferential, testing::ValuesIn(Setups()),
                         [](const testing::TestParamInfo<Setup>& info) {
                           return std::to_string(info.param.channels) + "Channels" +
                                  std::to_string(info.param.width) + "Wide";
                         });

}  // namespace
