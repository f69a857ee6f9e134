// libFuzzer target: the input bytes become a sequence of host operations on one instance
// (property requests with arbitrary bytes, pin types, start and stop, blocks of arbitrary
// formats, lengths, connections and samples), and the instance's invariants are checked
// after every step. Runs under AddressSanitizer and UndefinedBehaviorSanitizer, which
// catch any access outside the buffers the host handed over.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "BlockPins.h"
#include "RandomRequests.h"
#include "RecordBytes.h"
#include "host/EffectName.h"
#include "host/EntryPoints.h"
#include "host/PlugIn.h"
#include "params/PropertyTable.h"

namespace {

// What the fuzzed host answers; set from the input.
int32_t answerBlockLength = 512;
int32_t answerSampleRate = 48000;
int32_t answerResolution = 1;
int32_t answerStreamLength = 64;

// What the host answers to the forwarded codes, so that a forwarding can be recognised.
constexpr int32_t Answer129 = 1290;
constexpr int32_t Answer130 = 1300;

int32_t FuzzHost(ZelEffect*, int32_t code, int32_t param, intptr_t address) {
  switch (code) {
    case HostQueryTiming:
      return param == 0 ? answerBlockLength : answerSampleRate;
    case HostQueryResolution:
      return answerResolution;
    case HostQueryPinType:
      reinterpret_cast<PinTypeRecord*>(address)->length = answerStreamLength;
      return 0;
    case HostForward129:
      return Answer129;
    case HostForward130:
      return Answer130;
    default:
      return 0;
  }
}

class Input {
 public:
  Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <typename T>
  T Raw() {
    T value{};
    uint8_t bytes[sizeof(T)] = {};
    for (auto& b : bytes) b = Byte();
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }
  // A length that is mostly small, sometimes zero or negative.
  int32_t Length(int32_t limit) {
    return static_cast<int32_t>(Raw<uint16_t>() % (limit + 40)) - 20;
  }
  // The source of the shared random property requests: now and then a raw bit pattern
  // (NaN, infinities, subnormals) instead of a value in the range.
  int Pick(int n) { return Raw<uint16_t>() % n; }
  double Uniform(double low, double high) {
    if (Byte() % 4 == 0) return Raw<double>();
    return low + (high - low) * (Raw<uint16_t>() / 65536.0);
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Names the line of the invariant that failed, for the crash report.
void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "invariant at ModuleFuzzer.cpp:%d does not hold\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

// What the property rules and block processing keep true whatever the host does.
void CheckInvariants(const PlugIn& p) {
  Check(p.running == 0 || p.running == 1);
  const FilterParameters& f = p.parameters;
  Check(f.order >= 2 && f.order <= MaximumOrder && f.order % 2 == 0);
  Check(p.sectionCount == f.order / 2 || p.sectionCoeffs == nullptr);
  for (const RangedProperty* r : {&CutoffProperty, &QProperty, &GainProperty}) {
    const auto [value, minimum, maximum] = f.*r->field;
    Check(r->lowestMinimum <= minimum && minimum <= maximum && maximum <= r->highestMaximum);
    // What modulation leaves behind is finite and within the limits too.
    Check(minimum <= value && value <= maximum);
  }
  Check(std::isfinite(f.gainLinear) && f.gainLinear > 0.0);
  Check(f.mix >= UnitMinimum && f.mix <= UnitMaximum && f.feedback >= UnitMinimum &&
        f.feedback <= UnitMaximum);
  Check(std::isfinite(p.lastOutput));
  if (p.sectionStates != nullptr) {
    for (int32_t k = 0; k < p.sectionCount; ++k) {
      const BiquadState& s = *p.sectionStates[k];
      Check(std::isfinite(s.x1) && std::isfinite(s.x2) && std::isfinite(s.y1) &&
            std::isfinite(s.y2));
    }
  }
  const bool buffers = p.workBuffer != nullptr;
  Check(buffers == (p.cutoffModBuffer != nullptr) && buffers == (p.qModBuffer != nullptr) &&
        buffers == (p.gainModBuffer != nullptr));
  Check(buffers || p.blockBufferLength == 0);
}

constexpr uint32_t formats[] = {FormatDouble,
                                FormatMarker | FormatInt32,
                                FormatMarker | FormatInt16,
                                FormatMarker | FormatFloat,
                                FormatMarker | FormatRaw64,
                                0x00,
                                0x10,
                                0xFF,
                                FormatMarker | FormatFloat | FormatRaw64,
                                FormatInt32 | FormatInt16};

std::size_t SampleSize(uint32_t format) {
  if (format & FormatDouble) return 8;
  if (format & FormatInt32) return 4;
  if (format & FormatInt16) return 2;
  if (format & FormatFloat) return 4;
  return 8;
}

bool Converts(uint32_t format) {
  return (format & (FormatDouble | FormatInt32 | FormatInt16 | FormatFloat | FormatRaw64)) != 0;
}

double SampleAt(const uint8_t* bytes, uint32_t format, std::size_t i) {
  const std::size_t size = SampleSize(format);
  if (size == 8) return hostkit::LoadBytes<double>(bytes + i * sizeof(double));
  if (format & FormatInt32) return hostkit::LoadBytes<int32_t>(bytes + i * sizeof(int32_t));
  if (format & FormatInt16) return hostkit::LoadBytes<int16_t>(bytes + i * sizeof(int16_t));
  return hostkit::LoadBytes<float>(bytes + i * sizeof(float));
}

// Since the last start, every block has run the same fixed filter (no control pin, no
// feedback, no change of cutoff, Q, order or rate) on finite input no larger than
// maxInput: the filter is then linear and time-invariant, and its output bounded.
struct SessionBound {
  bool stable = false;
  double maxInput = 0.0;
  double cutoff = 0.0, q = 0.0;
  int32_t order = 0, rate = 0;

  void Start(const PlugIn& p) {
    *this = {p.running == 1,     0.0,         p.parameters.cutoff.value, p.parameters.q.value,
             p.parameters.order, p.sampleRate};
  }
  bool SameFilter(const PlugIn& p) const {
    return p.parameters.cutoff.value == cutoff && p.parameters.q.value == q &&
           p.parameters.order == order && p.sampleRate == rate && p.parameters.feedback == 0.0;
  }
};
SessionBound session;

// The largest gain the properties allow, times a generous bound of the cascade's
// amplification at Q up to 20 (a sum of impulse-response magnitudes).
constexpr double MaxAmplification = 251.2 * 1e6;

void ProcessOneBlock(ZelEffect* effect, Input& in) {
  const uint32_t format = formats[in.Byte() % std::size(formats)];
  std::vector<uint8_t> pins[5];
  hostkit::BlockPins block(format, 0);
  PinTypeRecord* records[5] = {&block.input[0], &block.input[1], &block.input[2], &block.input[3],
                               &block.output};
  constexpr std::size_t canary = 64;
  const int32_t outputLength = in.Length(700);
  for (int pin = 0; pin < 5; ++pin) {
    const uint32_t pinFormat = pin == 4 ? formats[in.Byte() % std::size(formats)] : format;
    const int32_t length = pin == 4 ? outputLength : in.Length(700);
    const std::size_t bytes = static_cast<std::size_t>(std::max(length, 0)) * SampleSize(pinFormat);
    pins[pin].resize(bytes + (pin == 4 ? canary : 0), 0xA5);
    if (pin < 4) {
      for (std::size_t i = 0; i < bytes; ++i) pins[pin][i] = in.Byte();
    }
    PinTypeRecord& record = *records[pin];
    record.format = pinFormat;
    record.length = length;
    const bool connected = pin == 0 || pin == 4 ? in.Byte() % 8 != 0 : in.Byte() % 2 == 0;
    record.data = connected && !pins[pin].empty() ? pins[pin].data() : nullptr;
  }
  const std::vector<uint8_t> before[4] = {pins[0], pins[1], pins[2], pins[3]};
  const PlugIn& p = *static_cast<PlugIn*>(effect);
  const bool inputConnected = block.input[0].data != nullptr && block.input[0].length > 0;
  const int32_t processed = std::min(block.input[0].length, p.blockBufferLength);
  const bool works = p.workBuffer != nullptr && p.sampleRate > 0 && inputConnected && processed > 0;

  // Whether the block keeps the session's filter fixed and its input bounded.
  if (works) {
    bool controlled = false;
    for (int pin = 1; pin < 4; ++pin) controlled |= block.input[pin].data != nullptr;
    bool finite = Converts(format);
    for (int32_t i = 0; finite && i < processed; ++i) {
      const double x = SampleAt(pins[0].data(), format, i);
      finite = std::isfinite(x) && std::fabs(x) <= 1e20;
      session.maxInput = std::max(session.maxInput, std::fabs(x));
    }
    if (controlled || !finite || !session.SameFilter(p)) session.stable = false;
  }

  Check(block.Process(effect) == 1);
  for (int pin = 0; pin < 4; ++pin) Check(pins[pin] == before[pin]);
  const std::size_t written = pins[4].size() - canary;
  for (std::size_t i = written; i < pins[4].size(); ++i) Check(pins[4][i] == 0xA5);

  // The output values: the input itself under bypass, zeros under mute, and within the
  // bound of a fixed filter.
  const uint32_t outFormat = block.output.format;
  if (!works || block.output.data == nullptr || !Converts(outFormat)) return;
  const bool floating = (outFormat & (FormatDouble | FormatInt32 | FormatInt16)) == 0 ||
                        (outFormat & FormatDouble) != 0;
  const int32_t count = std::min(outputLength, processed);
  for (int32_t i = 0; i < count; ++i) {
    const double y = SampleAt(pins[4].data(), outFormat, i);
    if (p.parameters.bypass != 0) {
      // The input itself, to the bit but for NaN payloads (a float's signalling NaN comes
      // back quiet).
      if (outFormat == format && floating) {
        const double x = SampleAt(pins[0].data(), format, i);
        Check(std::memcmp(pins[4].data() + i * SampleSize(format),
                          pins[0].data() + i * SampleSize(format), SampleSize(format)) == 0 ||
              (std::isnan(x) && std::isnan(y)));
      }
    } else if (p.parameters.mute != 0) {
      Check(y == 0.0);
    } else if (session.stable && floating) {
      Check(std::fabs(y) <= MaxAmplification * session.maxInput);
    }
  }
}

// The operations that describe the effect, each checked against what it must write, with
// guard bytes behind the caller's buffer and null buffers now and then.
void Describe(ZelEffect* effect, Input& in) {
  const bool null = in.Byte() % 8 == 0;
  const int32_t pin = static_cast<int32_t>(in.Byte() % 8) - 2;
  const int32_t direction = static_cast<int32_t>(in.Byte() % 4) - 1;
  switch (in.Byte() % 6) {
    case 0: {
      char name[EffectNameField + 8];
      std::memset(name, 0x5A, sizeof name);
      effect->GetEffectName(null ? nullptr : name);
      if (!null) Check(std::strcmp(name, EffectName) == 0);
      for (std::size_t i = EffectNameField; i < sizeof name; ++i) Check(name[i] == 0x5A);
      break;
    }
    case 1: {
      char name[12 + 8];
      std::memset(name, 0x5A, sizeof name);
      Check(effect->GetPinName(pin, direction, null ? nullptr : name));
      for (std::size_t i = 12; i < sizeof name; ++i) Check(name[i] == 0x5A);
      break;
    }
    case 2: {
      PinTypeRecord record;
      std::memset(&record, 0x5A, sizeof record);
      const int32_t answer = effect->GetPinType(pin, direction, null ? nullptr : &record);
      const bool known = (direction == 0 || direction == 1) && !null;
      Check(answer == (known ? direction : -1));
      if (known) {
        Check(record.format == FormatDouble && record.pinFlag == 0);
        Check(record.length == static_cast<PlugIn*>(effect)->blockLength);
      }
      break;
    }
    case 3:
      Check(effect->ForwardCode2(pin, direction) == Answer129);
      break;
    case 4:
      Check(effect->ForwardCode3(pin, direction) == Answer130);
      break;
    default: {
      char name[EffectNameField + 8];
      std::memset(name, 0x5A, sizeof name);
      int32_t code = 0;
      DefaultProps props{};
      ZelQuarDefProps(null ? nullptr : name, null ? nullptr : &code,
                      in.Byte() % 2 ? &props : nullptr);
      if (!null) Check(std::strcmp(name, EffectName) == 0 && code != 0);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  answerBlockLength = in.Length(5000);
  answerSampleRate = in.Raw<int32_t>();
  if (in.Byte() % 4 != 0) answerSampleRate = 8000 + answerSampleRate % 200000;
  answerResolution = in.Byte() % 4;
  ZelEffect* effect = LoadEffect(&FuzzHost, 0, 0);
  if (effect == nullptr) return 0;
  session = SessionBound{};
  PlugIn& plugin = *static_cast<PlugIn*>(effect);
  for (int step = 0; step < 64 && !in.empty(); ++step) {
    try {
      switch (in.Byte() % 11) {
        case 0: {
          brimvale_test::SendRequest(effect, brimvale_test::RandomPropertyRequest(in));
          // And an id no property has, with arbitrary bytes.
          alignas(8) uint8_t value[sizeof(PinTypeRecord)] = {};
          for (auto& b : value) b = in.Byte();
          effect->SetProperty(in.Byte() % 2 ? -1 : PropertyCount, value, 0);
          break;
        }
        case 1: {
          alignas(8) uint8_t value[sizeof(PinTypeRecord) + 16];
          std::memset(value, 0x5A, sizeof value);
          const int32_t id = static_cast<int32_t>(in.Byte() % (PropertyCount + 2)) - 1;
          const int32_t known = effect->GetProperty(id, value);
          Check(known == (id >= 0 && id < PropertyCount ? 1 : 0));
          for (std::size_t i = sizeof(PinTypeRecord); i < sizeof value; ++i)
            Check(value[i] == 0x5A);
          break;
        }
        case 2: {
          double value = in.Raw<double>();
          effect->StepProperty(in.Byte() % 3, in.Byte() % 3, in.Byte() % 13, &value);
          break;
        }
        case 3: {
          PinTypeRecord record{};
          record.format = formats[in.Byte() % std::size(formats)];
          record.length = in.Length(5000);
          if (in.Byte() % 2 == 0) {
            effect->SetPinType(0, 0, &record);
          } else {
            effect->SetProperty(PropPinType, &record, 0);
          }
          break;
        }
        case 4:
          answerStreamLength = in.Length(5000);
          effect->StartProcessing();
          session.Start(plugin);
          break;
        case 5:
          effect->StopProcessing();
          break;
        case 6:
        case 7:
        case 8:
          ProcessOneBlock(effect, in);
          break;
        case 9:
          Describe(effect, in);
          break;
        default:
          effect->SetSampleRate(in.Raw<int32_t>() % 400000, in.Byte() % 3);
          effect->SetBlockLength(in.Length(5000), in.Byte() % 3);
          if (in.Byte() % 2 == 0) effect->RegisterProperties();
          break;
      }
    } catch (const std::bad_alloc&) {
      // A negative length is an allocation failure by contract; the instance goes on.
    }
    CheckInvariants(plugin);
  }
  UnLoadEffect(effect);
  return 0;
}
