/*
 * Feeds the module and the reference filter the same property requests, sample rates and blocks
 * and reports where they differ, down to the bit. The setters and Request all go through SetRaw,
 * which sends one request to both sides and compares the parameters at once. Run hands the same
 * pins to the module first and then to the reference, then compares output bytes, input buffers
 * and filter state. The reference is copied from the module once that is running, so a later
 * change to a compared value made through effect() or plugin() alone reaches one side only and
 * shows up as a difference.
 */
#pragma once

#include <gtest/gtest.h>

#include <ios>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "BlockPins.h"
#include "ModuleUnderTest.h"
#include "RandomRequests.h"
#include "ReferenceFilter.h"
#include "params/PropertyId.h"

namespace brimvale_test {

// Samples of one pin in a pin format, encoded from doubles.
struct PinSamples {
  uint32_t format = FormatDouble;
  std::vector<uint8_t> bytes;
  int32_t length = 0;
};

// The bits are tested in a fixed order and the first one set decides, so FormatInt16 | FormatFloat
// gives 2. A format with none of the four bits counts as double.
inline std::size_t SampleSize(uint32_t format) {
  if (format & FormatDouble) return 8;
  if (format & FormatInt32) return 4;
  if (format & FormatInt16) return 2;
  if (format & FormatFloat) return 4;
  return 8;
}

// The branches test the bits in the same order as SampleSize; otherwise the stride and the bytes
// written for a sample could disagree. Integer formats round halves away from zero, so 2.5 becomes
// 3 and -2.5 becomes -3. Nothing saturates: for 16 bits, 40000 becomes -25536.
inline PinSamples Encode(uint32_t format, const std::vector<double>& values) {
  PinSamples pin;
  pin.format = format;
  pin.length = static_cast<int32_t>(values.size());
  const std::size_t size = SampleSize(format);
  pin.bytes.resize(values.size() * size);
  for (std::size_t i = 0; i < values.size(); ++i) {
    uint8_t* at = pin.bytes.data() + i * size;
    if (format & FormatDouble || !(format & (FormatInt32 | FormatInt16 | FormatFloat))) {
      // Copying the bytes keeps signed zeros and NaN payloads as the test gave them.
      std::memcpy(at, &values[i], 8);
    } else if (format & FormatInt32) {
      const auto v = static_cast<int32_t>(std::lround(values[i]));
      std::memcpy(at, &v, 4);
    } else if (format & FormatInt16) {
      const auto v = static_cast<int16_t>(std::lround(values[i]));
      std::memcpy(at, &v, 2);
    } else {
      const auto v = static_cast<float>(values[i]);
      std::memcpy(at, &v, 4);
    }
  }
  return pin;
}

// Deterministic noise in [-amplitude, amplitude).
inline std::vector<double> Noise(std::size_t count, double amplitude, uint64_t seed) {
  std::vector<double> values(count);
  // The shifts below would keep a zero state at zero for good; the added constant keeps seed 0
  // away from that.
  uint64_t state = seed * 6364136223846793005ull + 1442695040888963407ull;
  for (double& v : values) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The shift leaves 53 bits, a number below 2^53. Dividing by 2^52 gives [0, 2), and
    // subtracting 1 gives [-1, 1), with no rounding on the way.
    v = amplitude * (static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0);
  }
  return values;
}

// The cycles span the whole buffer, not a second: with count 8, cycles 1 and phase 0, sample 2 is
// the positive peak. A count of 0 gives an empty vector without dividing.
inline std::vector<double> Sine(std::size_t count, double amplitude, double cycles,
                                double phase = 0.0) {
  std::vector<double> values(count);
  for (std::size_t i = 0; i < count; ++i) {
    values[i] = amplitude * std::sin(phase + 2.0 * std::numbers::pi * cycles * i / count);
  }
  return values;
}

using hostkit::LoadBytes;

// The same value to the bit. IEEE 754 leaves open which NaN an operation on NaNs gives, so
// any NaN matches any NaN.
inline bool SameBits(double a, double b) {
  // Comparing bytes tells 0.0 from -0.0, which == would not.
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Output pin bytes compared sample by sample under the same rule.
inline bool SameOutput(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                       uint32_t format) {
  if (a.size() != b.size()) return false;
  const std::size_t size = SampleSize(format);
  // The first sample bit that is set decides, as in the module.
  const bool floating = (format & FormatDouble) || !(format & (FormatInt32 | FormatInt16));
  for (std::size_t at = 0; at + size <= a.size(); at += size) {
    if (std::memcmp(&a[at], &b[at], size) == 0) continue;
    // An integer sample has no NaN, so differing bytes settle it.
    if (!floating) return false;
    const bool bothNaN =
        size == 8 ? std::isnan(LoadBytes<double>(&a[at])) && std::isnan(LoadBytes<double>(&b[at]))
                  : std::isnan(LoadBytes<float>(&a[at])) && std::isnan(LoadBytes<float>(&b[at]));
    if (!bothNaN) return false;
  }
  return true;
}

// A started instance of the built module beside the reference, fed the same blocks. Every
// block's output pin bytes (with a canary region behind the pin) and the filter state must
// match to the bit.
class SignalRig {
 public:
  // Counted in samples of the output format, so the region is 64 bytes behind a double pin and 16
  // behind a 16-bit one.
  static constexpr std::size_t CanarySamples = 8;
  static constexpr uint8_t Canary = 0x5B;

  // The order matters: the reference is copied last, so that it starts from the state the module
  // has after registering its properties and starting to run.
  explicit SignalRig(hostkit::HostSettings settings = {}, int32_t bufferLength = 256)
      : host_(Module(), settings) {
    effect_ = host_.Load();
    effect_->RegisterProperties();
    StartRunning(host_, bufferLength);
    reference_ = reference::ReferenceFilter::CopyOf(plugin());
  }

  // Called just before (true) and after (false) each ProcessBlock, to watch it alone.
  void (*aroundProcessing)(bool entering) = nullptr;

  PlugIn& plugin() { return Fields(effect_); }
  ZelEffect* effect() { return effect_; }
  hostkit::EffectHost& host() { return host_; }
  reference::ReferenceFilter& reference() { return reference_; }

  void Set(int32_t id, double value) { SetRaw(id, &value, sizeof value); }
  void SetInt(int32_t id, int32_t value) { SetRaw(id, &value, sizeof value); }
  // The ends written back land in the local triple. SetRaw compares them there, and the caller
  // does not get them.
  void SetRange(int32_t id, double minimum, double maximum, double value) {
    double triple[3] = {minimum, maximum, value};
    SetRaw(id, triple, sizeof triple);
  }

  // Taken by value, so a range's written-back ends leave the caller's request as it was. The size
  // passed on only sets how many bytes SetRaw copies and compares: 4 for an integer, 24 for a
  // range's three doubles, 8 for a single double.
  void Request(PropertyRequest request) {
    const bool range =
        request.id == PropGainRange || request.id == PropCutoffRange || request.id == PropQRange;
    const bool integer = RequestBuffer(request) == &request.integer;
    SetRaw(request.id, RequestBuffer(request), integer ? 4 : range ? 24 : 8);
  }

  // Nothing is compared here; a difference in the stored rate shows at the next request or block.
  void SetSampleRate(int32_t rate) {
    effect_->SetSampleRate(rate, 1);
    reference_.SetSampleRate(rate);
  }

  // Runs one block; a control pin left empty is not connected. Returns the module's output
  // pin bytes (without the canary), after checking them against the reference.
  std::vector<uint8_t> Run(const PinSamples& input, uint32_t outputFormat, int32_t outputLength,
                           const std::optional<PinSamples>& cutoff = {},
                           const std::optional<PinSamples>& q = {},
                           const std::optional<PinSamples>& gain = {},
                           bool outputConnected = true) {
    // The order fixes the pin numbers: controls[0] becomes pin 1, since pin 0 is the signal input.
    const std::optional<PinSamples>* controls[3] = {&cutoff, &q, &gain};
    std::vector<PinSamples> pins = {input};
    // An unconnected control still gets an entry, an empty double pin of length 0, so the indices
    // keep matching.
    for (const auto* control : controls) pins.push_back(control->value_or(PinSamples{}));
    const std::vector<std::vector<uint8_t>> before = BytesOfPins(pins);

    // A negative length still leaves room for the canary: 4 samples of 16 bits take (4 + 8) * 2 =
    // 24 bytes, and -3 samples take 16. The length itself goes to both sides unclamped.
    const std::size_t outputBytes =
        (std::max(outputLength, 0) + CanarySamples) * SampleSize(outputFormat);
    // Both buffers start with the same fill, so samples that neither side writes compare equal.
    std::vector<uint8_t> moduleOut(outputBytes, Canary), referenceOut(outputBytes, Canary);

    hostkit::BlockPins records(outputFormat, outputLength);
    reference::Pin referencePins[4];
    for (int i = 0; i < 4; ++i) {
      const bool connected = i == 0 || controls[i - 1]->has_value();
      records.input[i] = MakePinType(pins[i].format, pins[i].length);
      // Both sides read the same input buffers, and the module runs first. If it wrote to them,
      // the reference would compute from the changed samples, which is why the bytes are checked
      // against the copy taken before.
      records.input[i].data = connected ? pins[i].bytes.data() : nullptr;
      referencePins[i] = {pins[i].format, records.input[i].data, pins[i].length};
    }
    records.output.data = outputConnected ? moduleOut.data() : nullptr;

    if (aroundProcessing != nullptr) aroundProcessing(true);
    const int32_t answer = records.Process(effect_);
    if (aroundProcessing != nullptr) aroundProcessing(false);
    // Checked only after the second hook call, so that the test framework's work stays outside the
    // watched stretch.
    EXPECT_EQ(1, answer);
    reference_.Process(
        referencePins,
        {outputFormat, outputConnected ? referenceOut.data() : nullptr, outputLength});

    // The canary is part of both buffers, so a write past the pin's end fails here too. It is
    // reported with a sample index at or above the output length, such as sample 256 of 256.
    if (!SameOutput(referenceOut, moduleOut, outputFormat)) {
      const std::size_t size = SampleSize(outputFormat);
      std::size_t at = 0;
      // This ends inside the buffers, because they have equal sizes and the comparison above has
      // found a differing sample.
      while (SameOutput({referenceOut.begin() + at, referenceOut.begin() + at + size},
                        {moduleOut.begin() + at, moduleOut.begin() + at + size}, outputFormat)) {
        at += size;
      }
      const auto decode = [&](const std::vector<uint8_t>& bytes) {
        const uint8_t* p = &bytes[at / size * size];
        if (size == 8) return LoadBytes<double>(p);
        if (outputFormat & FormatInt32) return static_cast<double>(LoadBytes<int32_t>(p));
        if (outputFormat & FormatInt16) return static_cast<double>(LoadBytes<int16_t>(p));
        return static_cast<double>(LoadBytes<float>(p));
      };
      const double expected = decode(referenceOut), actual = decode(moduleOut);
      ADD_FAILURE() << "output pin differs from the reference first at sample " << at / size
                    << " of " << outputLength << " (format 0x" << std::hex << outputFormat
                    << std::dec << "): expected " << expected << ", got " << actual;
    }
    EXPECT_EQ(before, BytesOfPins(pins)) << "input pins were written";
    ExpectSameState();
    // Drops the canary, leaving max(outputLength, 0) samples for the caller.
    moduleOut.resize(outputBytes - CanarySamples * SampleSize(outputFormat));
    return moduleOut;
  }

  // Every parameter the property rules and modulation store.
  void ExpectSameParameters() {
    const PlugIn& p = plugin();
    const reference::ReferenceFilter& r = reference_;
    // A table lets each mismatch name its parameter, and all of them are reported, not just the
    // first.
    const struct {
      const char* name;
      double module, reference;
    } values[] = {
        {"cutoff", p.parameters.cutoff.value, r.cutoffHz},
        {"cutoff min", p.parameters.cutoff.minimum, r.cutoffMinHz},
        {"cutoff max", p.parameters.cutoff.maximum, r.cutoffMaxHz},
        {"q", p.parameters.q.value, r.q},
        {"q min", p.parameters.q.minimum, r.qMin},
        {"q max", p.parameters.q.maximum, r.qMax},
        {"gain dB", p.parameters.gain.value, r.gainDb},
        {"gain", p.parameters.gainLinear, r.gainLinear},
        {"gain min", p.parameters.gain.minimum, r.gainMinDb},
        {"gain max", p.parameters.gain.maximum, r.gainMaxDb},
        {"mix", p.parameters.mix, r.mix},
        {"feedback", p.parameters.feedback, r.feedback},
        {"last cutoff", p.lastCutoffHz, r.lastCutoffHz},
        {"last q", p.lastQ, r.lastQ},
    };
    for (const auto& v : values) {
      EXPECT_TRUE(SameBits(v.reference, v.module))
          << v.name << ": reference " << v.reference << ", module " << v.module;
    }
    EXPECT_EQ(r.order, p.parameters.order);
    EXPECT_EQ(r.mute, p.parameters.mute);
    EXPECT_EQ(r.bypass, p.parameters.bypass);
    EXPECT_EQ(r.sampleRate, p.sampleRate);
  }

  void ExpectSameState() {
    const PlugIn& p = plugin();
    const reference::ReferenceFilter& r = reference_;
    EXPECT_TRUE(SameBits(r.lastOutput, p.lastOutput)) << r.lastOutput << " " << p.lastOutput;
    ExpectSameParameters();
    // The counts must agree before the loop indexes the reference's sections by the module's
    // count. A mismatch leaves only this function; Run still returns its output.
    ASSERT_EQ(static_cast<int32_t>(r.sections.size()), p.sectionCount);
    for (int32_t k = 0; k < p.sectionCount; ++k) {
      const BiquadCoefficients& c = *p.sectionCoeffs[k];
      const BiquadState& s = *p.sectionStates[k];
      const reference::Section& e = r.sections[k];
      EXPECT_TRUE(SameBits(e.b0, c.b0) && SameBits(e.b1, c.b1) && SameBits(e.b2, c.b2) &&
                  SameBits(e.a1, c.a1) && SameBits(e.a2, c.a2))
          << "coefficients of section " << k;
      EXPECT_TRUE(SameBits(e.x1, s.x1) && SameBits(e.x2, s.x2) && SameBits(e.y1, s.y1) &&
                  SameBits(e.y2, s.y2))
          << "history of section " << k;
    }
  }

 private:
  // The same request to both sides, each by its own rules; what they stored is compared
  // with the next block's state, and the ends a range request writes back right here.
  void SetRaw(int32_t id, void* value, std::size_t size) {
    // The copy is taken before the module sees the buffer, because a range request overwrites its
    // ends. Copied later, the reference would get ends already clamped by the module and could not
    // show a difference in clamping.
    std::vector<uint8_t> copy(static_cast<uint8_t*>(value), static_cast<uint8_t*>(value) + size);
    effect_->SetProperty(id, value, 0);
    reference_.SetProperty(id, copy.data());
    EXPECT_EQ(copy, std::vector<uint8_t>(static_cast<uint8_t*>(value),
                                         static_cast<uint8_t*>(value) + size))
        << "request buffer of property " << id;
    // Comparing here ties a wrong parameter to the request that caused it, before a block runs on
    // it.
    ExpectSameParameters();
  }

  static std::vector<std::vector<uint8_t>> BytesOfPins(const std::vector<PinSamples>& pins) {
    std::vector<std::vector<uint8_t>> bytes;
    for (const PinSamples& pin : pins) bytes.push_back(pin.bytes);
    return bytes;
  }

  // effect_ comes from host_, and the rig never releases it itself.
  hostkit::EffectHost host_;
  ZelEffect* effect_ = nullptr;
  reference::ReferenceFilter reference_;
};

}  // namespace brimvale_test
