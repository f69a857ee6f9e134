// Seeded random sessions through the built module, each block checked against the plain
// reference, with everything the host sees written to a record: every output sample, every
// property value read back, the host calls of each block, and the designed sections. With
// BRIMVALE_RECORD_DIR set, each test writes <dir>/<test name>.record; scripts/run-tests.sh
// compares the native build's records with the 32-bit build's (CompareRecords.cpp), which
// must match bit for bit. Every input is made by integer and basic IEEE arithmetic only, so
// the two builds are fed the same bits; only the module's own computation can differ.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "RecordFile.h"
#include "SignalRig.h"
#include "filter/design/ElementaryFunctions.h"

namespace {

using brimvale_test::Encode;
using brimvale_test::Noise;
using brimvale_test::PinSamples;
using brimvale_test::SignalRig;

std::string RecordPath() {
  const char* dir = std::getenv("BRIMVALE_RECORD_DIR");
  if (dir == nullptr || *dir == '\0') return {};
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  return std::string(dir) + "/" + test->test_suite_name() + "." + test->name() + ".record";
}

// Random choices made from the generator's integers alone.
class Choices {
 public:
  explicit Choices(uint64_t seed) : random_(seed) {}
  int Pick(int n) { return static_cast<int>(random_() % static_cast<uint64_t>(n)); }
  // Uniform in [low, high): 53 random bits scaled, one rounding per operation.
  double Uniform(double low, double high) {
    return low + (high - low) * (static_cast<double>(random_() >> 11) * 0x1p-53);
  }
  uint64_t Bits() { return random_(); }

 private:
  std::mt19937_64 random_;
};

const uint32_t Formats[] = {FormatDouble, FormatMarker | FormatFloat, FormatMarker | FormatInt32,
                            FormatMarker | FormatInt16};

// A control signal in units of the pin's full scale: a triangle sweep, sometimes past full
// scale, or noise; clipped to what the pin's sample format holds, as a host's would be.
std::vector<double> Control(Choices& choices, int32_t length, double fullScale, uint32_t format) {
  const double depth = fullScale * choices.Uniform(0.0, 1.4);
  const double step = choices.Uniform(0.0, 4.0) / std::max(length, 1);
  const double start = choices.Uniform(0.0, 1.0);
  std::vector<double> values;
  if (choices.Pick(4) == 0) {
    values = Noise(length, depth, choices.Bits());
  } else {
    values.resize(length);
    for (int32_t i = 0; i < length; ++i) {
      double phase = start + step * i;
      phase = phase - static_cast<double>(static_cast<int64_t>(phase));
      values[i] = depth * (4.0 * (phase < 0.5 ? phase : 1.0 - phase) - 1.0);
    }
  }
  const bool int16 = (format & FormatInt16) && !(format & (FormatDouble | FormatInt32));
  const double limit = int16 ? 32767.0 : (format & FormatInt32) ? 2147483647.0 : 0.0;
  if (limit > 0.0) {
    for (double& v : values) v = std::clamp(v, -limit, limit);
  }
  return values;
}

void RecordOutput(record_file::Writer& record, const std::vector<uint8_t>& out, uint32_t format) {
  const std::size_t size = brimvale_test::SampleSize(format);
  for (std::size_t at = 0; at + size <= out.size(); at += size) {
    const uint8_t* p = &out[at];
    if (format & FormatDouble || !(format & (FormatInt32 | FormatInt16 | FormatFloat))) {
      record.Double(hostkit::LoadBytes<double>(p));
    } else if (format & FormatInt32) {
      record.Integer(hostkit::LoadBytes<int32_t>(p));
    } else if (format & FormatInt16) {
      record.Integer(hostkit::LoadBytes<int16_t>(p));
    } else {
      record.Float(hostkit::LoadBytes<float>(p));
    }
  }
}

// What a host reads back after a block, and what the instance designed.
void RecordState(record_file::Writer& record, SignalRig& rig, hostkit::EffectHost& host) {
  ZelEffect* effect = rig.effect();
  for (int32_t id : {PropCutoff, PropQ, PropGain, PropMix, PropFeedback}) {
    double value = 0.0;
    effect->GetProperty(id, &value);
    record.Double(value);
  }
  for (int32_t id : {PropOrder, PropMute, PropBypass}) {
    int32_t value = 0;
    effect->GetProperty(id, &value);
    record.Integer(value);
  }
  for (int32_t id : {PropCutoffRange, PropQRange, PropGainRange}) {
    double triple[3] = {};
    effect->GetProperty(id, triple);
    for (double value : triple) record.Double(value);
  }
  for (const hostkit::HostCall& call : host.calls()) {
    record.Integer(call.code);
    record.Integer(call.param);
  }
  host.ClearCalls();
  const PlugIn& p = rig.plugin();
  record.Double(p.parameters.gainLinear);
  record.Double(p.lastOutput);
  for (int32_t k = 0; k < p.sectionCount; ++k) {
    const BiquadCoefficients& c = *p.sectionCoeffs[k];
    for (double value : {c.b0, c.b1, c.b2, c.a1, c.a2}) record.Double(value);
  }
}

void RunSession(uint64_t seed, int blocks, record_file::Writer& record) {
  Choices choices(seed);
  const int32_t rates[] = {8000, 44100, 48000, 96000, 192000};
  hostkit::HostSettings settings;
  settings.sampleRate = rates[choices.Pick(5)];
  settings.resolution = choices.Pick(2) == 0 ? 1 : 2;
  const int32_t capacity = 256;
  SignalRig rig(settings, capacity);
  hostkit::EffectHost& host = rig.host();
  host.ClearCalls();
  for (int block = 0; block < blocks; ++block) {
    record.Marker(seed << 32 | static_cast<uint64_t>(block));
    switch (choices.Pick(14)) {
      case 0:
        rig.Set(PropCutoff, choices.Uniform(-1000, 40000));
        break;
      case 1:
        rig.Set(PropQ, choices.Uniform(-5, 40));
        break;
      case 2:
        rig.Set(PropGain, choices.Uniform(-100, 100));
        break;
      case 3:
        rig.SetInt(PropOrder, choices.Pick(20) - 5);
        break;
      case 4:
        rig.Set(PropMix, choices.Uniform(-1, 2));
        break;
      case 5:
        rig.Set(PropFeedback, choices.Uniform(-1, 2));
        break;
      case 6:
        rig.SetInt(PropMute, choices.Pick(8) == 0 ? 1 : 0);
        break;
      case 7:
        rig.SetInt(PropBypass, choices.Pick(8) == 0 ? 1 : 0);
        break;
      case 8:
        rig.SetRange(PropCutoffRange, choices.Uniform(-100, 25000), choices.Uniform(-100, 30000),
                     choices.Uniform(0, 30000));
        break;
      case 9:
        rig.SetRange(PropQRange, choices.Uniform(-2, 30), choices.Uniform(-2, 30),
                     choices.Uniform(0, 30));
        break;
      case 10:
        rig.SetRange(PropGainRange, choices.Uniform(-90, 90), choices.Uniform(-90, 90),
                     choices.Uniform(-90, 90));
        break;
      default:
        break;
    }
    // Feedback around a resonant peak of gain above 1 would grow without bound.
    const PlugIn& p = rig.plugin();
    if (p.parameters.feedback * p.parameters.q.maximum >= 1.0)
      rig.Set(PropFeedback, 0.9 / p.parameters.q.maximum);
    const int roll = choices.Pick(10);
    const int32_t length = roll < 2 ? 1 : 1 + choices.Pick(capacity);
    const uint32_t format = Formats[choices.Pick(4)];
    const double amplitude = (format & (FormatInt32 | FormatInt16)) ? 20000.0 : 0.9;
    std::optional<PinSamples> cutoff, q, gain;
    if (choices.Pick(3) == 0)
      cutoff = Encode(format, Control(choices, length, p.fullScale, format));
    if (choices.Pick(4) == 0) q = Encode(format, Control(choices, length, p.fullScale, format));
    if (choices.Pick(3) == 0) gain = Encode(format, Control(choices, length, p.fullScale, format));
    const auto out = rig.Run(Encode(format, Noise(length, amplitude, choices.Bits())), format,
                             length, cutoff, q, gain);
    RecordOutput(record, out, format);
    RecordState(record, rig, host);
    if (testing::Test::HasFailure()) {
      FAIL() << "seed " << seed << ", block " << block;
    }
  }
}

TEST(SessionRecord, RandomSessions) {
  record_file::Writer record(RecordPath());
  for (uint64_t seed = 1; seed <= 800; ++seed) {
    RunSession(seed, 80, record);
    if (HasFatalFailure()) return;
  }
}

// The functions themselves over their domains, for a direct comparison of the builds: the
// record is what is checked (by the comparison of two builds' records), so without a
// record folder there is nothing to do.
TEST(SessionRecord, ElementaryFunctions) {
  if (RecordPath().empty()) GTEST_SKIP() << "BRIMVALE_RECORD_DIR names no folder to record into";
  record_file::Writer record(RecordPath());
  Choices choices(7);
  const auto anyPositive = [&] {
    return std::bit_cast<double>(choices.Bits() % 0x7ff0000000000000ull);
  };
  for (int i = 0; i < 200000; ++i) {
    record.Double(Tangent(choices.Uniform(0.0, 1.5707963267948966)));
    record.Double(Cosine(choices.Uniform(0.0, 3.141592653589793)));
    record.Double(NthRoot(i % 2 ? choices.Uniform(1.0, 20.0) : anyPositive(), 2 + i % 4));
    record.Double(
        DecibelsToGain(i % 2 ? choices.Uniform(-48.0, 48.0) : choices.Uniform(-7e3, 7e3)));
    record.Double(GainToDecibels(anyPositive()));
  }
}

}  // namespace
