/*
 * Runs the plug-in through a fixed matrix of rates, block lengths and sample formats, through
 * random sessions driven by a seed, and through starts, stops and format changes in unusual
 * orders. The first two send noise through a SignalRig that lives for the whole run, so state can
 * carry from block to block, and fail when a float or double sample comes out not finite. The
 * third handles the host and its pins itself, calling the `around` hook with true before a block
 * and false after it, unless it is null; the others hand the hook to the rig.
 */
#include "ConformanceRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace conformance {

using brimvale_test::Encode;
using brimvale_test::Noise;
using brimvale_test::PinSamples;
using brimvale_test::SignalRig;
using brimvale_test::Sine;

namespace {

// RunRandomSession draws an index with pick(4), so that number has to follow the length of this
// list.
const uint32_t Formats[] = {FormatDouble, FormatMarker | FormatFloat, FormatMarker | FormatInt32,
                            FormatMarker | FormatInt16};

double Amplitude(uint32_t format) {
  return (format & (FormatInt32 | FormatInt16)) ? 20000.0 : 0.9;
}

// Integer samples cannot be infinite or NaN, so those formats return at once. A failed ASSERT
// leaves only this function, which is why callers ask for failures afterwards.
void ExpectFinite(const std::vector<uint8_t>& out, uint32_t format) {
  if (!(format & (FormatDouble | FormatFloat)) || (format & (FormatInt32 | FormatInt16))) return;
  const std::size_t size = brimvale_test::SampleSize(format);
  for (std::size_t at = 0; at + size <= out.size(); at += size) {
    const double value =
        size == 8 ? hostkit::LoadBytes<double>(&out[at]) : hostkit::LoadBytes<float>(&out[at]);
    ASSERT_TRUE(std::isfinite(value)) << "sample " << at / size;
  }
}

}  // namespace

// 9 rates by 7 block lengths by 4 formats: 252 cases.
std::vector<MatrixCase> MatrixCases() {
  std::vector<MatrixCase> cases;
  for (int32_t rate : {8000, 22050, 44100, 48000, 96000, 192000, 384000, 1, 2}) {
    for (int32_t block : {1, 2, 17, 64, 512, 2027, 4096}) {
      for (uint32_t format : Formats) cases.push_back({rate, block, format});
    }
  }
  return cases;
}

void RunMatrixCase(const MatrixCase& c, void (*around)(bool)) {
  hostkit::HostSettings settings;
  settings.sampleRate = c.sampleRate;
  settings.blockLength = c.block;
  SignalRig rig(settings, c.block);
  rig.aroundProcessing = around;
  rig.Set(PropQ, 4.0);
  rig.Set(PropMix, 0.2);
  for (int b = 0; b < 10; ++b) {
    const auto out =
        rig.Run(Encode(c.format, Noise(c.block, Amplitude(c.format), b + 1)), c.format, c.block);
    ExpectFinite(out, c.format);
    if (testing::Test::HasFatalFailure()) return;
  }
}

namespace {

struct SessionSource {
  std::mt19937& random;
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  double Uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  }
};

}  // namespace

// One generator feeds both the choices here and the property requests, so an added or moved draw
// changes the rest of the session for every seed.
void RunRandomSession(uint32_t seed, int blocks, void (*around)(bool)) {
  std::mt19937 random(seed);
  SessionSource source{random};
  const auto pick = [&](int n) { return source.Pick(n); };
  hostkit::HostSettings settings;
  settings.sampleRate = 48000;
  const int32_t capacity = 512;
  SignalRig rig(settings, capacity);
  rig.aroundProcessing = around;
  for (int block = 0; block < blocks; ++block) {
    if (pick(14) < 11) rig.Request(brimvale_test::RandomPropertyRequest(source));
    // Feedback around a resonant peak of gain above 1 would grow without bound.
    const PlugIn& p = rig.plugin();
    // With feedback 0.5 and a q maximum of 10 the product is 5, so feedback is set to 0.9 / 10 =
    // 0.09 and the product becomes 0.9.
    if (p.parameters.feedback * p.parameters.q.maximum >= 1.0)
      rig.Set(PropFeedback, 0.9 / p.parameters.q.maximum);
    const int roll = pick(10);
    // Two rolls in ten give a single sample, one in fifty blocks is empty, and the rest take 1 to
    // 512 samples.
    const int32_t length = roll < 2 ? 1 : roll == 2 && pick(5) == 0 ? 0 : 1 + pick(capacity);
    const uint32_t format = Formats[pick(4)];
    std::vector<double> signal = Noise(std::max(length, 1), Amplitude(format), block);
    signal.resize(length);
    std::optional<PinSamples> cutoff, q;
    if (pick(4) == 0) cutoff = Encode(format, Sine(length, 0.8 * 32767, 1.0));
    if (pick(6) == 0) q = Encode(format, Sine(length, 0.8 * 32767, 2.0));
    const auto out = rig.Run(Encode(format, signal), format, length, cutoff, q);
    ExpectFinite(out, format);
    if (testing::Test::HasFailure()) {
      FAIL() << "seed " << seed << ", block " << block;
    }
  }
}

void RunLifecycle(void (*around)(bool)) {
  hostkit::EffectHost host(brimvale_test::Module());
  ZelEffect* effect = host.Load();
  effect->RegisterProperties();
  // `block` hands these buffers over unchecked, so no length below may exceed 4096.
  std::vector<double> in(4096, 0.25), out(4096, 0.0);
  const auto block = [&](int32_t length) {
    hostkit::BlockPins pins(FormatDouble, length);
    pins.input[0].data = in.data();
    pins.output.data = out.data();
    if (around != nullptr) around(true);
    pins.Process(effect);
    if (around != nullptr) around(false);
  };
  for (int32_t length : {64, 4096, 1, 300}) {
    brimvale_test::StartRunning(host, length);
    block(length);
    block(length);
    effect->StopProcessing();
    std::fill(out.begin(), out.end(), 7.0);
    block(length);
    EXPECT_EQ(std::vector<double>(out.size(), 7.0), out) << "stopped: nothing is touched";
  }
  brimvale_test::StartRunning(host, 128);
  block(128);
  // The format changes while processing runs: a block of 1024 must then pass although the start
  // was made for 128.
  PinTypeRecord larger = brimvale_test::MakePinType(FormatDouble, 1024);
  effect->SetPinType(0, 0, &larger);
  block(1024);
  for (int32_t refused : {0, -3}) {  // no buffers could be made for these: refused
    PinTypeRecord type = brimvale_test::MakePinType(FormatDouble, refused);
    effect->SetPinType(0, 0, &type);
    block(64);
  }
  effect->StopProcessing();
  brimvale_test::StartRunning(host, 0);  // buffers of no length
  block(64);
  effect->StopProcessing();
  host.settings().streamLength = -1;  // no buffers at all
  EXPECT_THROW(effect->StartProcessing(), std::bad_alloc);
  block(64);
  // A start must work again after the one that threw. The effect is then left running on purpose
  // for the Unload below.
  brimvale_test::StartRunning(host, 128);
  effect->SetPinType(0, 0, &larger);
  block(512);
  EXPECT_EQ(1, host.Unload()) << "destroyed while running";
}

}  // namespace conformance
