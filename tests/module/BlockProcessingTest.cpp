// Blocks through the built module, compared to the bit with the plain reference, plus
// direct checks of values that a shared misreading could hide.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "SignalRig.h"

namespace {

using brimvale_test::Encode;
using brimvale_test::Fields;
using brimvale_test::MakePinType;
using brimvale_test::Module;
using brimvale_test::Noise;
using brimvale_test::PinSamples;
using brimvale_test::SignalRig;
using brimvale_test::Sine;

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t Block = 256;

// Reinterprets a pin's raw output bytes as samples of T. Copying with memcpy sidesteps the
// alignment and aliasing rules a pointer cast would break, and the integer division drops a
// trailing partial sample. T need not be the pin's own format: uint64_t is used to look at the bit
// patterns of doubles.
template <typename T>
std::vector<T> Decode(const std::vector<uint8_t>& bytes) {
  std::vector<T> values(bytes.size() / sizeof(T));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

// Formats on both sides of the module: the samples go in and come out in the pin's own
// numeric range (no scaling), and all five formats follow the same arithmetic.
struct FormatCase {
  uint32_t input;
  uint32_t output;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter, so it
// has to stay in the same namespace as FormatCase.
void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << std::hex << "in 0x" << c.input << ", out 0x" << c.output;
}

class EveryFormat : public testing::TestWithParam<FormatCase> {};

// Holds no assertion of its own, since the comparison with the reference happens inside rig.Run.
// One rig serves all four blocks, so filter history and control values carry over from block to
// block.
TEST_P(EveryFormat, MatchesTheReferenceWithEveryControlPin) {
  SignalRig rig;
  const uint32_t in = GetParam().input;
  // Samples are not scaled between formats, so the level has to suit the pin: noise of amplitude
  // 0.5 would vanish in an integer format, while 12000 fits in 16 bits.
  const double amplitude = (in & (FormatInt16 | FormatInt32)) ? 12000.0 : 0.5;
  rig.Set(PropMix, 0.3);
  rig.Set(PropFeedback, 0.2);
  for (int block = 0; block < 4; ++block) {
    // Blocks 0 and 1 run at the default order and blocks 2 and 3 with four sections, so the
    // section rebuild is crossed in the middle of a running signal.
    if (block == 2) rig.SetInt(PropOrder, 8);
    rig.Run(Encode(in, Noise(Block, amplitude, block + 1)), GetParam().output, Block,
            Encode(in, Sine(Block, 20000.0, 1.0, block)),
            Encode(in, Sine(Block, 15000.0, 2.0, block)),
            Encode(in, Sine(Block, 25000.0, 0.5, block)));
  }
}

// Builds the full cross product, 5 inputs by 5 outputs, which gives 25 cases.
std::vector<FormatCase> FormatCases() {
  const uint32_t formats[] = {FormatDouble, FormatMarker | FormatInt32, FormatMarker | FormatInt16,
                              FormatMarker | FormatFloat, FormatMarker | FormatRaw64};
  std::vector<FormatCase> cases;
  for (uint32_t input : formats) {
    for (uint32_t output : formats) cases.push_back({input, output});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(InputsAndOutputs, EveryFormat, testing::ValuesIn(FormatCases()));

// A scenario: settings and a run of blocks, every block checked against the reference.
struct Scenario {
  // Becomes the test's name suffix through the generator at the instantiation, so it must be
  // unique in the table and made of letters and digits.
  const char* name;
  std::function<void(SignalRig&)> run;
  // Handed to the rig when it is constructed, so a scenario that needs another sample rate or
  // resolution gives it here and not inside run.
  hostkit::HostSettings settings = {};
};

void PrintTo(const Scenario& s, std::ostream* out) {
  *out << s.name;
}

class Scenarios : public testing::TestWithParam<Scenario> {};

TEST_P(Scenarios, MatchTheReference) {
  SignalRig rig(GetParam().settings);
  GetParam().run(rig);
}

// Equal seeds give equal samples, which lets a test feed two rigs the same signal. Successive
// blocks of a scenario mostly use different seeds.
PinSamples DoubleNoise(uint64_t seed, double amplitude = 0.5, int32_t length = Block) {
  return Encode(FormatDouble, Noise(length, amplitude, seed));
}

// Encodes chosen values as a double pin, where they arrive unscaled and may lie far outside full
// scale or be NaN. Some tests use it for the audio input as well, to send exact silence.
PinSamples Control(std::vector<double> values) {
  return Encode(FormatDouble, values);
}

hostkit::HostSettings At(int32_t rate, int32_t resolution = 1) {
  hostkit::HostSettings settings;
  settings.sampleRate = rate;
  settings.resolution = resolution;
  return settings;
}

const Scenario scenarios[] = {
    {"DefaultSettings",
     [](SignalRig& rig) {
       // The rig is not rebuilt between blocks, so an error in the carried filter history would
       // show from the second block on.
       for (int b = 0; b < 5; ++b) rig.Run(DoubleNoise(b), FormatDouble, Block);
     }},
    {"PropertyChangesBetweenBlocks",
     [](SignalRig& rig) {
       // The order of these changes matters, as each one acts on the state left by those before
       // it: order 10 makes five sections, for instance, and the later order 2 cuts them to one.
       // The lambdas hold the rig by reference and run only within this scenario.
       const std::function<void()> changes[] = {
           [&] { rig.Set(PropCutoff, 2000); },
           [&] { rig.Set(PropQ, 4.5); },
           [&] { rig.Set(PropGain, -6); },
           [&] { rig.SetInt(PropOrder, 10); },
           [&] { rig.SetRange(PropCutoffRange, 200, 400, 300); },
           [&] { rig.Set(PropMix, 0.75); },
           [&] { rig.Set(PropFeedback, 0.6); },
           [&] { rig.SetInt(PropOrder, 2); },
           [&] { rig.SetRange(PropQRange, 2, 20, 19); },
           [&] { rig.SetRange(PropGainRange, -48, 48, 9); },
       };
       int seed = 10;
       // Two blocks follow each change: the first meets it with history from the old setting, the
       // second starts from history made under the new one.
       for (const auto& change : changes) {
         change();
         rig.Run(DoubleNoise(seed++), FormatDouble, Block);
         rig.Run(DoubleNoise(seed++), FormatDouble, Block);
       }
     }},
    {"CutoffOscAlone",
     [](SignalRig& rig) {
       for (int b = 0; b < 3; ++b) {
         // The optional pins follow the output length in the order cutoff, Q, gain. Those left
         // out, or given as {}, are unconnected.
         rig.Run(DoubleNoise(b), FormatDouble, Block, Control(Sine(Block, FullScale16, 1, b)));
       }
     }},
    {"QOscAlone",
     [](SignalRig& rig) {
       for (int b = 0; b < 3; ++b) {
         rig.Run(DoubleNoise(b), FormatDouble, Block, {}, Control(Sine(Block, FullScale16, 3, b)));
       }
     }},
    {"GainOscAloneThenDisconnected",
     [](SignalRig& rig) {
       rig.Run(DoubleNoise(1), FormatDouble, Block, {}, {}, Control(Sine(Block, FullScale16, 2)));
       rig.Run(DoubleNoise(2), FormatDouble, Block, {}, {}, Control(Noise(Block, 30000, 9)));
       // With the pin gone, this block runs on the gain the last control sample of the block
       // before left behind.
       rig.Run(DoubleNoise(3), FormatDouble, Block);
     }},
    {"AllControlPinsAtOrder10",
     [](SignalRig& rig) {
       rig.SetInt(PropOrder, 10);
       for (int b = 0; b < 3; ++b) {
         // Noise makes cutoff, Q and gain jump from sample to sample with five sections in use,
         // the heaviest redesign load in this table.
         rig.Run(DoubleNoise(b), FormatDouble, Block, Control(Noise(Block, FullScale16, b + 20)),
                 Control(Noise(Block, FullScale16, b + 30)),
                 Control(Noise(Block, FullScale16, b + 40)));
       }
     }},
    {"BypassMuteAndBoth",
     [](SignalRig& rig) {
       rig.Run(DoubleNoise(1), FormatDouble, Block);
       rig.SetInt(PropBypass, 1);
       rig.Run(DoubleNoise(2), FormatDouble, Block, Control(Noise(Block, FullScale16, 3)));
       // Any non-zero value is meant to be covered here, not just 1. Bypass is still on for the
       // next block, so this block has both set; the one after it has mute alone.
       rig.SetInt(PropMute, 7);
       rig.Run(DoubleNoise(3), FormatDouble, Block);
       rig.SetInt(PropBypass, 0);
       rig.Run(DoubleNoise(4), FormatDouble, Block);
       rig.SetInt(PropMute, 0);
       rig.Run(DoubleNoise(5), FormatDouble, Block);
     }},
    {"SilentBlocksCutRingingAndFeedback",
     [](SignalRig& rig) {
       rig.Set(PropFeedback, 0.9);
       rig.Set(PropQ, 5);
       rig.Run(DoubleNoise(1), FormatDouble, Block);
       // Silence is sent once as +0.0 and once as -0.0, since the two differ in their bits. High
       // feedback and Q leave plenty of ringing from the first block, and the last block shows
       // what state survived the silence.
       rig.Run(Control(std::vector<double>(Block, 0.0)), FormatDouble, Block);
       rig.Run(Control(std::vector<double>(Block, -0.0)), FormatDouble, Block);
       rig.Run(DoubleNoise(2), FormatDouble, Block);
     }},
    {"FeedbackAndMixExtremes",
     [](SignalRig& rig) {
       // Each pair is feedback, then mix. History from the feedback of 1 runs on into the pairs
       // after it.
       const double settings[][2] = {{1, 1}, {1, 0}, {0, 1}, {0.999, 0.001}};
       int seed = 1;
       for (const auto& s : settings) {
         rig.Set(PropFeedback, s[0]);
         rig.Set(PropMix, s[1]);
         rig.Run(DoubleNoise(seed++), FormatDouble, Block);
         rig.Run(DoubleNoise(seed++), FormatDouble, Block);
       }
     }},
    {"CutoffModulatedAcrossHalfTheSampleRate",
     [](SignalRig& rig) {
       // Half of 22050 Hz is 11025 Hz. The control maps linearly onto 1000 to 20000 Hz, so its
       // zero gives 10500 Hz and the sweep passes 11025 Hz at roughly 0.055 of full scale,
       // spending time on both sides.
       rig.SetRange(PropCutoffRange, 1000, 20000, 5000);
       rig.Set(PropMix, 0.5);
       for (int b = 0; b < 3; ++b) {
         rig.Run(DoubleNoise(b), FormatDouble, Block, Control(Sine(Block, FullScale16, 2, b)));
       }
     },
     At(22050)},
    {"ControlSamplesFarBeyondFullScale",
     [](SignalRig& rig) {
       rig.Run(DoubleNoise(1), FormatDouble, Block, Control(Sine(Block, 10 * FullScale16, 1)),
               Control(Sine(Block, 10 * FullScale16, 2)),
               Control(Sine(Block, 10 * FullScale16, 3)));
       // No control pins here: the block runs on the parameters left by the out-of-range samples.
       rig.Run(DoubleNoise(2), FormatDouble, Block);
     }},
    {"OutputShorterAndLongerThanInput",
     [](SignalRig& rig) {
       // The last argument is the output length, the input length comes from the pin. The three
       // blocks are 256 in and 100 out, 100 in and 256 out, then 256 in and none out.
       rig.Run(DoubleNoise(1), FormatDouble, 100);
       rig.Run(DoubleNoise(2, 0.5, 100), FormatDouble, Block);
       rig.Run(DoubleNoise(3), FormatDouble, 0);
     }},
    {"UnconnectedOutputStillProcesses",
     [](SignalRig& rig) {
       rig.Run(DoubleNoise(1), FormatDouble, Block, {}, {}, {}, false);
       // Shows that the block without an output moved the filter history on just as the reference
       // did.
       rig.Run(DoubleNoise(2), FormatDouble, Block);
     }},
    {"ThirtyTwoBitFullScale",
     [](SignalRig& rig) {
       const uint32_t int32 = FormatMarker | FormatInt32;
       // 256 below 2^31, so the peaks of the sines still fit a signed 32-bit sample.
       const double full = 2147483392.0;
       for (int b = 0; b < 3; ++b) {
         rig.Run(Encode(int32, Noise(Block, 1e9, b)), int32, Block,
                 Encode(int32, Sine(Block, full, 1, b)), Encode(int32, Sine(Block, full, 2, b)),
                 Encode(int32, Sine(Block, full, 3, b)));
       }
     },
     At(48000, 2)},
    {"InputFormatWithoutSampleBitsReusesTheBuffers",
     [](SignalRig& rig) {
       rig.Run(DoubleNoise(1), FormatDouble, Block);
       PinSamples noBits = DoubleNoise(2);
       // Only the format is stripped; length and data stay. The block before is needed so that the
       // buffers hold known contents for this one to reuse.
       noBits.format = FormatMarker;
       rig.Run(noBits, FormatDouble, Block);
       rig.Run(DoubleNoise(3), 0x10, Block);
     }},
    {"ShortControlPinReadsTheRestFromItsBuffer",
     [](SignalRig& rig) {
       rig.Run(DoubleNoise(1), FormatDouble, Block, Control(Sine(Block, FullScale16, 1)));
       // Only 64 control samples arrive for 256 input samples. Samples 64 to 255 of the cutoff
       // control are those the block before left in the buffer, so the two runs cannot be swapped.
       rig.Run(DoubleNoise(2), FormatDouble, Block, Control(Sine(64, FullScale16, 1)));
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, Scenarios, testing::ValuesIn(scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// Mended faults and guards, each still compared with the reference where a block runs.

TEST(MendedFaults, PinsLongerThanTheBlockBuffersAreCutToThem) {
  // The second argument sizes the block buffers to 64 samples, well below the 200 and 300 sample
  // pins used here.
  SignalRig rig({}, 64);
  const auto out = rig.Run(DoubleNoise(1, 0.5, 200), FormatDouble, 200);
  const auto samples = Decode<uint64_t>(out);
  for (std::size_t i = 64; i < samples.size(); ++i) {
    // The rig fills the output with canary bytes of 0x5B beforehand. Comparing as 64-bit integers
    // checks the bits of each untouched double exactly.
    ASSERT_EQ(0x5B5B5B5B5B5B5B5Bull, samples[i]) << "sample " << i << " written";
  }
  // Now the input fits and the control pins are the ones too long, which checks the cut on their
  // three buffers separately.
  rig.Run(DoubleNoise(2, 0.5, 64), FormatDouble, 64, Control(Sine(300, FullScale16, 1)),
          Control(Sine(300, FullScale16, 1)), Control(Sine(300, FullScale16, 1)));
}

TEST(MendedFaults, ANonFiniteInputSampleLeavesTheNextBlockClean) {
  for (double poison : {NaN, Inf, -Inf}) {
    // A new rig for each value, so that what one leaves behind cannot affect the next.
    SignalRig rig;
    // With feedback on, a non-finite output would come back in through the previous output as well
    // as through the section histories.
    rig.Set(PropFeedback, 0.5);
    std::vector<double> input = Noise(Block, 0.5, 1);
    input[100] = poison;
    rig.Run(Encode(FormatDouble, input), FormatDouble, Block);
    const auto next = Decode<double>(rig.Run(DoubleNoise(2), FormatDouble, Block));
    for (double x : next) ASSERT_TRUE(std::isfinite(x)) << "after " << poison;
  }
}

TEST(MendedFaults, IntegerOutputSaturatesAndSixteenBitsKeepTheLowBits) {
  SignalRig rig;
  // Bypass hands the values to the output conversion unfiltered, so the expected integers can be
  // written down directly.
  rig.SetInt(PropBypass, 1);
  const std::vector<double> values = {40000.0, -3.7, 3e9,  -3e9, NaN,  2147483647.5,
                                      -2.9,    Inf,  -Inf, 0.9,  -0.0, 65536.0 * 3 + 7};
  const auto wide =
      Decode<int32_t>(rig.Run(Encode(FormatDouble, values), FormatMarker | FormatInt32, 12));
  // Fractions are cut toward zero (-3.7 gives -3), values out of range stop at the nearer limit,
  // and NaN becomes 0.
  EXPECT_THAT(wide, testing::ElementsAre(40000, -3, INT32_MAX, INT32_MIN, 0, INT32_MAX, -2,
                                         INT32_MAX, INT32_MIN, 0, 0, 196615));
  const auto narrow =
      Decode<int16_t>(rig.Run(Encode(FormatDouble, values), FormatMarker | FormatInt16, 12));
  // These are the low 16 bits of the 32-bit results above: 40000 - 65536 = -25536, INT32_MAX ends
  // in 0xFFFF and gives -1, INT32_MIN gives 0, and 196615 = 3 * 65536 + 7 gives 7.
  EXPECT_THAT(narrow, testing::ElementsAre(-25536, -3, -1, 0, 0, -1, -2, -1, 0, 0, 0, 7));
}

TEST(MendedFaults, NoInputSamplesLeaveOutputAndGainUntouched) {
  for (int32_t length : {0, -5}) {
    SignalRig rig;
    // Moves the gain off its starting value, so that a gain reset by the empty block would be
    // noticed too.
    rig.Run(DoubleNoise(1), FormatDouble, Block, {}, {}, Control(Noise(Block, 9000, 2)));
    const double gain = rig.plugin().parameters.gainLinear;
    PinSamples empty = DoubleNoise(3);
    // Only the length is changed; the data is still attached, so the length alone has to stop the
    // block. The gain pin of that block carries different noise, which would alter the gain if it
    // were read.
    empty.length = length;
    const auto out = rig.Run(empty, FormatDouble, Block, {}, {}, Control(Noise(Block, 9000, 4)));
    EXPECT_EQ(std::vector<uint8_t>(out.size(), SignalRig::Canary), out);
    EXPECT_EQ(gain, rig.plugin().parameters.gainLinear);
  }
}

// A host that never started processing, or stopped it, or whose buffers could not be made.
TEST(MendedFaults, WithoutBlockBuffersNothingIsTouched) {
  // Drives the host directly, since the first block must be sent before processing is started. The
  // same pins are then sent in three states: never started, started and stopped, and after a
  // failed start.
  hostkit::EffectHost host(Module());
  ZelEffect* effect = host.Load();
  std::vector<double> in(32, 0.25), out(32, 7.0);
  hostkit::BlockPins pins(FormatDouble, 32);
  pins.input[0].data = in.data();
  pins.output.data = out.data();
  host.ClearCalls();

  EXPECT_EQ(1, pins.Process(effect));
  brimvale_test::StartRunning(host, 32);
  effect->StopProcessing();
  EXPECT_EQ(1, pins.Process(effect));
  effect->StopProcessing();
  // A negative stream length makes the buffer allocation throw, which leaves the instance without
  // block buffers.
  host.settings().streamLength = -1;
  EXPECT_THROW(effect->StartProcessing(), std::bad_alloc);
  // Starting queries the host, so the record is cleared again and the final check on calls covers
  // the last block alone.
  host.ClearCalls();
  EXPECT_EQ(1, pins.Process(effect));

  EXPECT_EQ(std::vector<double>(32, 7.0), out);
  // The last cutoff still has its initial -1; a processed block would have replaced it with the
  // cutoff in use.
  EXPECT_EQ(-1.0, Fields(effect).lastCutoffHz) << "nothing was designed";
  EXPECT_TRUE(host.calls().empty()) << "block processing never calls the host";
}

// The sections designed for the former rate would otherwise stay in force until the cutoff
// or Q changed: after the change they are those of an instance made at the new rate.
TEST(MendedFaults, ARateChangeDesignsTheSectionsForTheNewRateAtTheNextSample) {
  // Run with and without a cutoff pin. The pin's constant zeros hold the cutoff at the middle of
  // its range, so from the first block to the second nothing but the rate can call for a new
  // design.
  for (bool modulated : {false, true}) {
    SignalRig rig;
    SignalRig fresh(At(96000));
    const std::optional<PinSamples> control =
        modulated ? std::optional(Control(std::vector<double>(Block, 0.0))) : std::nullopt;
    rig.Run(DoubleNoise(1), FormatDouble, Block, control);
    rig.SetSampleRate(96000);
    rig.Run(DoubleNoise(2), FormatDouble, Block, control);
    fresh.Run(DoubleNoise(2), FormatDouble, Block, control);
    // Coefficients are compared and not output, because the two rigs have different histories: one
    // has run a block at the old rate, the other has not.
    for (int32_t k = 0; k < rig.plugin().sectionCount; ++k) {
      const BiquadCoefficients& a = *rig.plugin().sectionCoeffs[k];
      const BiquadCoefficients& b = *fresh.plugin().sectionCoeffs[k];
      EXPECT_TRUE(a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2)
          << "section " << k << (modulated ? ", cutoff modulated" : "");
    }
  }
}

// What a block of wild control samples leaves behind is finite and within the limits: the
// nearer end for samples beyond full scale, the value from before the block for NaN. The
// gain below -full scale (a negative factor, whose dB would be NaN) is the lower gain end.
struct LeftBehindCase {
  // Goes into the last sample of all three control pins; the fields below are what the properties
  // must read after that block.
  double lastControl;
  double cutoff, q, gainDb;
};

TEST(MendedFaults, ModulationLeavesFiniteParametersWithinTheirLimits) {
  constexpr double gMin = 0.251188643150958,
                   gMax = 3.9810717055349727;  // -12 and 12 dB, nearest doubles
  // The control maps linearly onto the gain factor: -1.5 of full scale is a quarter of the range
  // below the lower end, 0.251 - 0.25 * 3.730 = -0.681, which has no dB value. In the NaN row the
  // 440 Hz is the value from before the block, not the 4040 Hz that the zeros ahead of the NaN map
  // to.
  const LeftBehindCase cases[] = {
      {NaN, 440.0, 1.5, 0.0},
      {Inf, 8000.0, 5.0, 12.0},
      {-Inf, 80.0, 1.0, -12.0},
      {10 * FullScale16, 8000.0, 5.0, 12.0},
      {-1.5 * FullScale16, 80.0, 1.0, -12.0},
      {-10 * FullScale16, 80.0, 1.0, -12.0},
  };
  for (const LeftBehindCase& c : cases) {
    SCOPED_TRACE(c.lastControl);
    SignalRig rig;
    std::vector<double> control(Block, 0.0);
    // The last sample decides what the block leaves behind, so one wild value at the end is
    // enough.
    control.back() = c.lastControl;
    rig.Run(DoubleNoise(1), FormatDouble, Block, Control(control), Control(control),
            Control(control));
    double value = 0.0;
    rig.effect()->GetProperty(PropCutoff, &value);
    EXPECT_EQ(c.cutoff, value);
    rig.effect()->GetProperty(PropQ, &value);
    EXPECT_EQ(c.q, value);
    rig.effect()->GetProperty(PropGain, &value);
    EXPECT_EQ(c.gainDb, value);
    const double factor = c.gainDb > 0 ? gMax : c.gainDb < 0 ? gMin : 1.0;
    EXPECT_EQ(factor, rig.plugin().parameters.gainLinear);

    const auto next = Decode<double>(rig.Run(DoubleNoise(2), FormatDouble, Block));
    double energy = 0.0;
    // Summing the energy rules out an all-zero block, which would pass the finiteness check.
    for (double x : next) {
      ASSERT_TRUE(std::isfinite(x));
      energy += x * x;
    }
    EXPECT_GT(energy, 0.0) << "the filter passes signal again";
  }
}

TEST(Guards, ARateAtOrBelowZeroOrNoInputDataTouchesNothing) {
  SignalRig rig;
  rig.Run(DoubleNoise(1), FormatDouble, Block);
  // The instance has already processed a block at a valid rate, so its buffers and sections exist
  // and only the rate can hold this block back.
  rig.SetSampleRate(0);
  auto out = rig.Run(DoubleNoise(2), FormatDouble, Block);
  EXPECT_EQ(std::vector<uint8_t>(out.size(), SignalRig::Canary), out);
  rig.SetSampleRate(48000);

  std::vector<double> out2(8, 3.0);
  // The input's data pointer is left unset while its length is 8. The call still returns 1 and the
  // output keeps its 3.0.
  hostkit::BlockPins noInputData(FormatDouble, 8);
  noInputData.output.data = out2.data();
  EXPECT_EQ(1, noInputData.Process(rig.effect()));
  EXPECT_EQ(std::vector<double>(8, 3.0), out2);
}

// Values fixed by the behaviour itself, not by the reference.

TEST(ControlPins, MapTheirSamplesOntoTheRanges) {
  SignalRig rig;
  const PinSamples input = DoubleNoise(1, 0.5, 4);
  rig.Run(input, FormatDouble, 4, Control({-FullScale16, 0, FullScale16, 0}),
          Control({0, 0, 0, 0}));
  // The parameters keep the value of the last control sample. Both pins end on 0, the middle of
  // the range: 80 + 0.5 * 7920 = 4040 Hz, and 1 + 0.5 * 4 = 3.
  EXPECT_EQ(4040.0, rig.plugin().parameters.cutoff.value);
  EXPECT_EQ(3.0, rig.plugin().parameters.q.value);
  rig.Run(input, FormatDouble, 4, Control({0, 0, 0, -FullScale16}));
  EXPECT_EQ(80.0, rig.plugin().parameters.cutoff.value);
  rig.Run(input, FormatDouble, 4, Control({0, 0, 0, FullScale16}));
  EXPECT_EQ(8000.0, rig.plugin().parameters.cutoff.value);
}

// Two rigs get the same two input blocks and differ only in the gain pin of the second, so the
// ratio of their outputs is the gain. The control works on the linear factor, so zero gives about
// 6.51 dB and not the 0 dB midway between -12 and 12 dB.
TEST(ControlPins, GainOscAtZeroIsTheMeanOfTheLinearEndGains) {
  SignalRig rig;
  rig.Run(DoubleNoise(1), FormatDouble, Block);
  rig.SetInt(PropBypass, 0);
  const auto plain = Decode<double>(rig.Run(DoubleNoise(2), FormatDouble, Block));
  SignalRig modulated;
  modulated.Run(DoubleNoise(1), FormatDouble, Block);
  const auto gained = Decode<double>(modulated.Run(DoubleNoise(2), FormatDouble, Block, {}, {},
                                                   Control(std::vector<double>(Block, 0.0))));
  // The mean of 10^(-12/20) and 10^(12/20).
  constexpr double mean = 2.116130174;
  // The tolerance is relative because the mean is written with only ten digits.
  for (int i = 0; i < Block; ++i)
    ASSERT_NEAR(plain[i] * mean, gained[i], 1e-9 * std::fabs(gained[i]));
  EXPECT_NEAR(2.116130174, modulated.plugin().parameters.gainLinear, 1e-9);
  EXPECT_NEAR(6.51, modulated.plugin().parameters.gain.value, 0.005);
}

TEST(ControlPins, SixteenBitControlSamplesLandInTheirOwnBuffers) {
  SignalRig rig;
  const uint32_t int16 = FormatMarker | FormatInt16;
  // Each control pin has its own level, so a mix-up shows in the results: the Q pin's -16384 in
  // the cutoff buffer would give 2060 Hz and not 6020.
  rig.Run(Encode(int16, Noise(8, 1000, 1)), int16, 8, Encode(int16, std::vector<double>(8, 16384)),
          Encode(int16, std::vector<double>(8, -16384)), Encode(int16, std::vector<double>(8, 0)));
  EXPECT_EQ(6020.0,
            rig.plugin().parameters.cutoff.value);  // three quarters of the way from 80 to 8000 Hz
  EXPECT_EQ(2.0, rig.plugin().parameters.q.value);  // a quarter of the way from 1 to 5
  EXPECT_NEAR(2.116130174, rig.plugin().parameters.gainLinear, 1e-9);
}

TEST(Modes, SilenceBypassAndMuteLeaveTheFilterStateAlone) {
  SignalRig rig;
  rig.Set(PropFeedback, 0.5);
  rig.Run(DoubleNoise(1), FormatDouble, Block);
  // A copy, not a reference, since the later checks compare it with the live record.
  const BiquadState history = *rig.plugin().sectionStates[1];
  const double last = rig.plugin().lastOutput;
  const PinSamples silence = Control(std::vector<double>(Block, -0.0));
  const auto zeros = Decode<double>(rig.Run(silence, FormatDouble, Block));
  // The input was -0.0 and the output must be +0.0. The two compare equal, so the sign bit is
  // tested separately.
  for (double x : zeros) ASSERT_TRUE(x == 0.0 && !std::signbit(x));
  rig.SetInt(PropBypass, 1);
  rig.SetInt(PropMute, 1);
  const PinSamples input = DoubleNoise(5);
  // Comparing bytes shows that bypass passes the samples through unchanged to the bit.
  EXPECT_EQ(input.bytes, rig.Run(input, FormatDouble, Block)) << "bypass wins over mute";
  rig.SetInt(PropBypass, 0);
  const auto muted = Decode<double>(rig.Run(input, FormatDouble, Block));
  EXPECT_EQ(std::vector<double>(Block, 0.0), muted);
  EXPECT_EQ(history.y1, rig.plugin().sectionStates[1]->y1);
  EXPECT_EQ(history.x2, rig.plugin().sectionStates[1]->x2);
  EXPECT_EQ(last, rig.plugin().lastOutput);
}

// Full mix is an even blend, not dry signal alone: a filtered 0.4 and a dry 0.2 give 0.3. The
// second rig keeps the default mix and supplies the filtered half from the same input.
TEST(Modes, MixOneAveragesFilteredAndDry) {
  SignalRig rig;
  rig.Set(PropMix, 1.0);
  const std::vector<double> input = Noise(Block, 0.5, 3);
  SignalRig dryless;
  const auto filtered =
      Decode<double>(dryless.Run(Encode(FormatDouble, input), FormatDouble, Block));
  const auto mixed = Decode<double>(rig.Run(Encode(FormatDouble, input), FormatDouble, Block));
  for (int i = 0; i < Block; ++i) ASSERT_EQ((filtered[i] + input[i]) / 2.0, mixed[i]);
}

// The cascade is linear, so with feedback f its output must be the response h (measured
// without feedback) to u[n] = x[n] + f y[n-1]: y = h * u, worked out here by convolution.
TEST(Modes, FeedbackFeedsThePreviousOutputBackIntoTheInput) {
  constexpr double f = 0.5;
  std::vector<double> impulse(Block, 0.0), x(Block, 0.0);
  impulse[0] = 1.0;
  x[0] = 1.0;
  // A second, negative pulse makes the check cover overlapping responses and not just a single
  // one.
  x[5] = -0.5;
  SignalRig plain, looped;
  plain.Set(PropQ, 4.0);
  looped.Set(PropQ, 4.0);
  looped.Set(PropFeedback, f);
  const auto h = Decode<double>(plain.Run(Encode(FormatDouble, impulse), FormatDouble, Block));
  const auto y = Decode<double>(looped.Run(Encode(FormatDouble, x), FormatDouble, Block));
  std::vector<long double> u(Block), expected(Block);
  double peak = 0.0;
  for (int n = 0; n < Block; ++n) {
    // Must come before the sum, which reads u[n] at k = 0, and needs the expected output of the
    // sample before. For instance, u[1] = 0 + 0.5 * expected[0].
    u[n] = x[n] + (n > 0 ? f * expected[n - 1] : 0.0L);
    long double sum = 0.0L;
    // k stays at or below n, so the 256 measured samples of h are enough and cutting the response
    // there adds no error.
    for (int k = 0; k <= n; ++k) sum += static_cast<long double>(h[k]) * u[n - k];
    expected[n] = sum;
    peak = std::max(peak, std::fabs(y[n]));
  }
  for (int n = 0; n < Block; ++n) {
    // The tolerance scales with the loudest output, as rounding error follows the signal's level
    // and single samples may lie near zero.
    ASSERT_NEAR(static_cast<double>(expected[n]), y[n], 1e-12 * peak) << "sample " << n;
  }
}

TEST(Modes, AnOrderChangeDesignsTheNewSectionsOnTheNextBlock) {
  SignalRig rig;
  rig.Run(DoubleNoise(1), FormatDouble, Block);
  // Order 6 makes three sections. New sections start as pass-through with b0 = 1, and it takes a
  // processed block to design them even though cutoff and Q have not changed.
  rig.SetInt(PropOrder, 6);
  rig.Run(DoubleNoise(2), FormatDouble, Block);
  ASSERT_EQ(3, rig.plugin().sectionCount);
  EXPECT_EQ(440.0, rig.plugin().lastCutoffHz);
  EXPECT_NE(1.0, rig.plugin().sectionCoeffs[2]->b0) << "designed, not pass-through";
}

}  // namespace
