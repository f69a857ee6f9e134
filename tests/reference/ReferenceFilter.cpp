/*
 * Runs blocks of samples through a low-pass cascade of second-order sections in double arithmetic
 * and applies property requests to the stored parameters. A ReferenceFilter starts as a snapshot
 * of a running PlugIn, after which its setters change limits and values. Process carries the
 * section histories and lastOutput from one call to the next, so blocks must arrive in stream
 * order. lastCutoffHz and lastQ tie setters and processing together: writing -1.0 there makes the
 * next filtered sample call ReferenceDesign. Results are compared to the bit, so the order of the
 * floating-point operations is part of the behaviour.
 */
#include "ReferenceFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

#include "filter/design/ElementaryFunctions.h"

namespace reference {

namespace {

constexpr double Pi = std::numbers::pi;

enum class Kind { Double, Int32, Int16, Float, Raw64, None };

// The first matching bit wins, so 0x06 gives Double. With no known bit set the result is None, and
// both conversions then leave their destination untouched.
Kind KindOf(uint32_t format) {
  if (format & 0x02) return Kind::Double;
  if (format & 0x04) return Kind::Int32;
  if (format & 0x08) return Kind::Int16;
  if (format & 0x20) return Kind::Float;
  if (format & 0x40) return Kind::Raw64;
  return Kind::None;
}

// Integers keep their own scale: an int16 of 32767 becomes 32767.0, not 1.0. Copying with memcpy
// puts no alignment demand on the pin data.
void ToDoubles(Kind kind, const void* data, double* out, int32_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (int32_t i = 0; i < count; ++i) {
    switch (kind) {
      case Kind::Double:
      case Kind::Raw64:
        std::memcpy(&out[i], bytes + 8 * i, 8);
        break;
      case Kind::Int32: {
        int32_t v;
        std::memcpy(&v, bytes + 4 * i, 4);
        out[i] = v;
        break;
      }
      case Kind::Int16: {
        int16_t v;
        std::memcpy(&v, bytes + 2 * i, 2);
        out[i] = v;
        break;
      }
      case Kind::Float: {
        float v;
        std::memcpy(&v, bytes + 4 * i, 4);
        out[i] = v;
        break;
      }
      case Kind::None:
        return;
    }
  }
}

// Truncates toward zero and saturates: 2.9 gives 2, -2.9 gives -2, 3e9 gives 2147483647. The tests
// must precede the cast, because casting NaN or an out-of-range double to an integer is undefined.
int32_t ToInt32(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(std::trunc(x));
}

void FromDoubles(Kind kind, const double* in, void* data, int32_t count) {
  auto* bytes = static_cast<unsigned char*>(data);
  for (int32_t i = 0; i < count; ++i) {
    switch (kind) {
      case Kind::Double:
      case Kind::Raw64:
        std::memcpy(bytes + 8 * i, &in[i], 8);
        break;
      case Kind::Int32: {
        const int32_t v = ToInt32(in[i]);
        std::memcpy(bytes + 4 * i, &v, 4);
        break;
      }
      case Kind::Int16: {
        // Saturation applies at 32 bits only; after that the low 16 bits are kept. 40000.0 is
        // stored as 0x9C40 and reads back as -25536.
        const uint16_t low = static_cast<uint16_t>(static_cast<uint32_t>(ToInt32(in[i])));
        std::memcpy(bytes + 2 * i, &low, 2);
        break;
      }
      case Kind::Float: {
        const float v = static_cast<float>(in[i]);
        std::memcpy(bytes + 4 * i, &v, 4);
        break;
      }
      case Kind::None:
        return;
    }
  }
}

// The vector operations with their shortcuts, which change bits (a zero factor gives +0.0
// for every element; adding zero keeps -0.0).
void MulConst(double value, double* data, int32_t n) {
  if (value == 1.0) return;
  // The zero case is not a plain product: infinity or NaN times zero would be NaN, while here it
  // becomes 0.0.
  for (int32_t i = 0; i < n; ++i) data[i] = value == 0.0 ? 0.0 : data[i] * value;
}

void AddConst(double value, double* data, int32_t n) {
  if (value == 0.0) return;
  for (int32_t i = 0; i < n; ++i) data[i] = data[i] + value;
}

void ClearIfNotFinite(double& x) {
  if (!std::isfinite(x)) x = 0.0;
}

}  // namespace

// Bilinear design with one pole pair per section. For one section, Q 1 and a cutoff of a quarter
// of the rate, k is 1 and p about -0.7071, so d is 13.657, b0 0.2929, b1 0.5858, a1 0 and a2
// 0.1716, a gain of 1 at 0 Hz. Only coefficients are written; the histories survive a new design
// in mid-stream.
void ReferenceDesign(std::vector<Section>& sections, int32_t sampleRate, double cutoff, double q) {
  const int32_t n = static_cast<int32_t>(sections.size());
  const double k = Tangent(cutoff * Pi / sampleRate);
  // A cutoff at or above half the rate has no usable tangent, so all coefficients become zero and
  // the section outputs 0. NaN needs its own test because it fails both comparisons.
  const bool silent = sampleRate * 0.5 <= cutoff || std::isnan(cutoff) || cutoff <= 0.0;
  for (int32_t i = 0; i < n; ++i) {
    Section& s = sections[i];
    if (silent) {
      s.b0 = s.b1 = s.b2 = s.a1 = s.a2 = 0.0;
      continue;
    }
    // The angles lie between Pi/2 and Pi, so p is negative. Two sections get 5Pi/8 and 7Pi/8, with
    // p about -0.383 and -0.924.
    const double theta = ((2.0 * (i + 1) + 2.0 * n) - 1.0) * Pi / (4.0 * n);
    double p = Cosine(theta);
    // Each section takes an equal share of Q. With q 4 and two sections, each p is halved, which
    // doubles each section's level at the cutoff and raises the whole by 4.
    if (q > 0) p = p / NthRoot(q, n);
    const double twoK = 2.0 * k;
    const double fourK2 = twoK * twoK;
    const double eightK2 = twoK * 2.0 * twoK;
    const double eightKp = (4.0 * p) * twoK;
    // With p negative and k positive every term adds, so d stays above 4 and the divisions are
    // sound.
    const double d = fourK2 - eightKp + 4.0;
    s.b0 = fourK2 / d;
    s.b1 = eightK2 / d;
    s.b2 = fourK2 / d;
    s.a1 = (eightK2 - 8.0) / d;
    s.a2 = (fourK2 + eightKp + 4.0) / d;
  }
}

ReferenceFilter ReferenceFilter::CopyOf(const PlugIn& p) {
  ReferenceFilter r;
  r.CopyParameters(p);
  r.lastOutput = p.lastOutput;
  r.fullScale = p.fullScale;
  r.invFullScale = p.invFullScale;
  r.CopySections(p);
  const auto copy = [&](const double* buffer) {
    return std::vector<double>(buffer, buffer + p.blockBufferLength);
  };
  // The size of work becomes the capacity in Process, and the control buffers must have the same
  // length because they share its index.
  r.work = copy(p.workBuffer);
  r.cutoffMod = copy(p.cutoffModBuffer);
  r.qMod = copy(p.qModBuffer);
  r.gainMod = copy(p.gainModBuffer);
  return r;
}

void ReferenceFilter::CopySections(const PlugIn& p) {
  sections.clear();
  for (int32_t k = 0; k < p.sectionCount; ++k) {
    const BiquadCoefficients& c = *p.sectionCoeffs[k];
    const BiquadState& s = *p.sectionStates[k];
    // The initialiser is positional: coefficients, then histories, in the order Section declares
    // them.
    sections.push_back({c.b0, c.b1, c.b2, c.a1, c.a2, s.x1, s.x2, s.y1, s.y2});
  }
}

void ReferenceFilter::CopyParameters(const PlugIn& p) {
  sampleRate = p.sampleRate;
  mute = p.parameters.mute;
  bypass = p.parameters.bypass;
  cutoffHz = p.parameters.cutoff.value;
  cutoffMinHz = p.parameters.cutoff.minimum;
  cutoffMaxHz = p.parameters.cutoff.maximum;
  lastCutoffHz = p.lastCutoffHz;
  lastQ = p.lastQ;
  gainLinear = p.parameters.gainLinear;
  gainDb = p.parameters.gain.value;
  gainMaxDb = p.parameters.gain.maximum;
  gainMinDb = p.parameters.gain.minimum;
  q = p.parameters.q.value;
  qMax = p.parameters.q.maximum;
  qMin = p.parameters.q.minimum;
  mix = p.parameters.mix;
  feedback = p.parameters.feedback;
  order = p.parameters.order;
}

namespace {

double ReadDouble(const void* buffer, int index) {
  double value;
  std::memcpy(&value, static_cast<const char*>(buffer) + 8 * index, 8);
  return value;
}

// The value rule: a request equal to the stored value, or NaN, changes nothing; anything
// else is clamped into the limits, minimum first.
bool ApplyValue(double& stored, double requested, double minimum, double maximum) {
  // The result tells the caller whether to update derived values. It is true even if clamping
  // lands on the stored value again.
  if (requested == stored || std::isnan(requested)) return false;
  double v = requested;
  if (v < minimum) v = minimum;
  if (v > maximum) v = maximum;
  stored = v;
  return true;
}

// The range rule: the minimum first, capped at the maximum as it stood; then the maximum,
// at least the new minimum; the value follows either end and then the request's value.
void ApplyRange(void* buffer, double& minimum, double& maximum, double& value, double lowest,
                double highest, const std::function<void(double)>& applyValue) {
  // The buffer holds minimum, maximum and value, 24 bytes. With limits 10 to 20000 and value 1000,
  // a request of 2000, 1500, 500 raises minimum and value to 2000, lifts the wanted maximum to
  // 2000, then clamps 500 to 2000. The buffer ends as 2000, 2000, 500.
  const double wantMin = ReadDouble(buffer, 0), wantMax = ReadDouble(buffer, 1);
  const double wantValue = ReadDouble(buffer, 2);
  if (wantMin != minimum && !std::isnan(wantMin)) {
    const double end = std::min(std::max(wantMin, lowest), maximum);
    std::memcpy(buffer, &end, 8);
    minimum = end;
    if (end > value) applyValue(end);
  }
  if (wantMax != maximum && !std::isnan(wantMax)) {
    const double end = std::min(std::max(wantMax, minimum), highest);
    std::memcpy(static_cast<char*>(buffer) + 8, &end, 8);
    maximum = end;
    if (end < value) applyValue(end);
  }
  if (wantValue != value && !std::isnan(wantValue)) applyValue(wantValue);
}

}  // namespace

void ReferenceFilter::SetProperty(int32_t id, void* buffer) {
  if (buffer == nullptr) return;
  int32_t integer;
  std::memcpy(&integer, buffer, 4);
  // Ids 1, 2 and 6 carry four bytes, so eight must not be read for them. Any other id except 0
  // needs at least eight, even one the switch ignores.
  const double number = id == 1 || id == 2 || id == 6 || id == 0 ? 0.0 : ReadDouble(buffer, 0);
  const auto cutoff = [&](double x) { ApplyValue(cutoffHz, x, cutoffMinHz, cutoffMaxHz); };
  const auto quality = [&](double x) { ApplyValue(q, x, qMin, qMax); };
  const auto gain = [&](double x) {
    // gainLinear follows gainDb only when a request is accepted, which keeps the pair in step.
    if (ApplyValue(gainDb, x, gainMinDb, gainMaxDb)) gainLinear = DecibelsToGain(gainDb);
  };
  switch (id) {
    case 1:
      bypass = integer;
      break;
    case 2:
      mute = integer;
      break;
    case 3:
      cutoff(number);
      break;
    case 4:
      quality(number);
      break;
    case 5:
      gain(number);
      break;
    case 6: {
      if (integer == order) break;
      const int32_t n = std::min(std::max(integer, 1), 10);
      // Each section covers two orders, so odd requests round up: 3 gives 4, 0 gives 2, 15 gives
      // 10.
      order = n % 2 != 0 ? n + 1 : n;
      // The new sections start with empty histories, but lastOutput stays and still feeds back.
      sections.assign(order / 2, Section{});
      lastCutoffHz = -1.0;
      lastQ = -1.0;
      break;
    }
    case 7:
      ApplyRange(buffer, gainMinDb, gainMaxDb, gainDb, -48.0, 48.0, gain);
      break;
    case 8:
      ApplyRange(buffer, cutoffMinHz, cutoffMaxHz, cutoffHz, 10.0, 20000.0, cutoff);
      break;
    case 9:
      ApplyRange(buffer, qMin, qMax, q, 1.0, 20.0, quality);
      break;
    case 10:
      ApplyValue(mix, number, 0.0, 1.0);
      break;
    case 11:
      ApplyValue(feedback, number, 0.0, 1.0);
      break;
    default:
      break;
  }
}

void ReferenceFilter::SetSampleRate(int32_t rate) {
  // A new rate drops only the design; histories and lastOutput carry on.
  if (rate == sampleRate) return;
  sampleRate = rate;
  lastCutoffHz = -1.0;
  lastQ = -1.0;
}

// Pin 0 is the signal; pins 1 to 3 modulate cutoff, Q and gain. A signal longer than the buffers
// is cut to their capacity. The early returns leave both the output and the filter state as they
// were.
void ReferenceFilter::Process(const Pin (&inputs)[4], const OutputPin& output) {
  const int32_t capacity = static_cast<int32_t>(work.size());
  if (sampleRate <= 0 || inputs[0].data == nullptr || capacity == 0) return;
  if (inputs[0].length <= 0) return;
  const int32_t n = std::min(inputs[0].length, capacity);
  if (n <= 0) return;
  const Kind kind = KindOf(inputs[0].format);

  // 1. Input conversion, the control pins by the "Input" pin's format.
  ToDoubles(kind, inputs[0].data, work.data(), n);
  std::vector<double>* control[4] = {nullptr, &cutoffMod, &qMod, &gainMod};
  for (int pin = 1; pin < 4; ++pin) {
    if (inputs[pin].data != nullptr) {
      ToDoubles(kind, inputs[pin].data, control[pin]->data(),
                std::min(inputs[pin].length, capacity));
    }
  }

  // 2. Bypass, mute, silence.
  bool filter = false;
  // Bypass wins over mute. Either way the histories stand still, and filtering later resumes from
  // them.
  if (bypass != 0) {
  } else if (mute != 0) {
    for (int32_t i = 0; i < n; ++i) work[i] = 0.0;
  } else {
    double lo = work[0], hi = work[0];
    for (int32_t i = 0; i < n; ++i) {
      if (work[i] < lo) lo = work[i];
      if (work[i] > hi) hi = work[i];
    }
    if (lo == 0.0 && hi == 0.0 && skipSilence) {
      // -0.0 also compares equal to zero, so the fill makes every sample +0.0.
      for (int32_t i = 0; i < n; ++i) work[i] = 0.0;
    } else {
      filter = true;
    }
  }

  if (filter) {
    const double cutoffBefore = cutoffHz, qBefore = q;
    // 3. Per sample: modulation, re-design, feedback, cascade, mix.
    for (int32_t i = 0; i < n; ++i) {
      // Maps -fullScale to fullScale linearly onto the limits: with 10 to 20000, a control sample
      // of 0 gives 10005. Nothing is clamped until the block ends.
      if (inputs[1].data != nullptr) {
        cutoffHz =
            (cutoffMod[i] / fullScale + 1.0) * (cutoffMaxHz - cutoffMinHz) * 0.5 + cutoffMinHz;
      }
      if (inputs[2].data != nullptr) {
        q = (qMod[i] / fullScale + 1.0) * (qMax - qMin) * 0.5 + qMin;
      }
      // NaN differs from itself, so a NaN cutoff or Q designs again at each sample.
      if (cutoffHz != lastCutoffHz || q != lastQ) {
        lastCutoffHz = cutoffHz;
        lastQ = q;
        ReferenceDesign(sections, sampleRate, cutoffHz, q);
      }
      const double u = work[i] + feedback * lastOutput;
      work[i] = u;
      double y = 0.0;
      for (Section& s : sections) {
        const double x = work[i];
        y = s.b0 * x;
        y = y + s.b1 * s.x1;
        y = y + s.b2 * s.x2;
        y = y - s.a1 * s.y1;
        y = y - s.a2 * s.y2;
        // The older history must be moved first, or x1 would be overwritten before x2 receives it.
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        work[i] = y;
      }
      // Taken before the mix, so feedback carries the cascade's output alone.
      lastOutput = work[i];
      // Mix 0 gives y alone, mix 1 the average of y and u.
      work[i] = (y + mix * u) / (1.0 + mix);
    }

    // 4. Gain, over the block.
    if (inputs[3].data != nullptr) {
      const double gMax = DecibelsToGain(gainMaxDb);
      const double gMin = DecibelsToGain(gainMinDb);
      // These four steps map the control linearly in gain, not in decibels: with gMin 0.5 and gMax
      // 2, a sample of 0 gives 1.25.
      MulConst(invFullScale, gainMod.data(), n);
      AddConst(1.0, gainMod.data(), n);
      MulConst((gMax - gMin) * 0.5, gainMod.data(), n);
      AddConst(gMin, gainMod.data(), n);
      for (int32_t i = 0; i < n; ++i) work[i] = gainMod[i] * work[i];
      // The last sample's gain is stored, limited, and applies once the pin is disconnected. The
      // samples themselves were scaled without that limit.
      const double g = gainMod[n - 1];
      if (std::isnan(g)) {
        // the gain from before the block stays
      } else if (g < gMin) {
        gainLinear = gMin;
        gainDb = gainMinDb;
      } else if (g > gMax) {
        gainLinear = gMax;
        gainDb = gainMaxDb;
      } else {
        gainLinear = g;
        gainDb = std::min(std::max(GainToDecibels(gainLinear), gainMinDb), gainMaxDb);
      }
    } else {
      MulConst(gainLinear, work.data(), n);
    }

    // An infinity or NaN left in a history would recirculate in later blocks.
    for (Section& s : sections) {
      ClearIfNotFinite(s.x1);
      ClearIfNotFinite(s.x2);
      ClearIfNotFinite(s.y1);
      ClearIfNotFinite(s.y2);
    }
    ClearIfNotFinite(lastOutput);

    // What modulation leaves in force: finite and within the limits, NaN undone.
    if (std::isnan(cutoffHz)) cutoffHz = cutoffBefore;
    // NaN passes through this clamp, so it must be undone first. If clamping moves the cutoff away
    // from lastCutoffHz, the next filtered sample designs again.
    cutoffHz = std::min(std::max(cutoffHz, cutoffMinHz), cutoffMaxHz);
    if (std::isnan(q)) q = qBefore;
    q = std::min(std::max(q, qMin), qMax);
  }

  // 5. Output conversion by the output pin's own format and length.
  if (output.data != nullptr) {
    FromDoubles(KindOf(output.format), work.data(), output.data, std::min(output.length, capacity));
  }
}

}  // namespace reference
