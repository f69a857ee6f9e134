// libFuzzer target: the input bytes become a sequence of host operations on one instance
// (property requests with arbitrary bytes, pin types, start and stop, blocks of arbitrary
// formats, lengths, connections and samples), and the instance's invariants are checked
// after every step. Runs under AddressSanitizer and UndefinedBehaviorSanitizer, which
// catch any access outside the buffers the host handed over.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "host/EntryPoints.h"
#include "host/PlugIn.h"

namespace {

// What the fuzzed host answers; set from the input.
int32_t answerBlockLength = 512;
int32_t answerSampleRate = 48000;
int32_t answerResolution = 1;
int32_t answerStreamLength = 64;

int32_t FuzzHost(ZelEffect*, int32_t code, int32_t param, intptr_t address) {
  switch (code) {
    case 11:
      return param == 0 ? answerBlockLength : answerSampleRate;
    case 17:
      return answerResolution;
    case 8:
      reinterpret_cast<PinTypeRecord*>(address)->length = answerStreamLength;
      return 0;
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

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

// What the property rules and block processing keep true whatever the host does.
void CheckInvariants(const PlugIn& p) {
  Check(p.running == 0 || p.running == 1);
  Check(p.order >= 2 && p.order <= 10 && p.order % 2 == 0);
  Check(p.sectionCount == p.order / 2 || p.sectionCoeffs == nullptr);
  Check(p.cutoffMinHz >= 10.0 && p.cutoffMinHz <= p.cutoffMaxHz && p.cutoffMaxHz <= 20000.0);
  Check(p.qMin >= 1.0 && p.qMin <= p.qMax && p.qMax <= 20.0);
  Check(p.gainMinDb >= -48.0 && p.gainMinDb <= p.gainMaxDb && p.gainMaxDb <= 48.0);
  Check(p.mix >= 0.0 && p.mix <= 1.0 && p.feedback >= 0.0 && p.feedback <= 1.0);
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

constexpr uint32_t formats[] = {0x02, 0x05, 0x09, 0x21, 0x41, 0x00, 0x10, 0xFF, 0x61, 0x0C};

std::size_t SampleSize(uint32_t format) {
  if (format & 0x02) return 8;
  if (format & 0x04) return 4;
  if (format & 0x08) return 2;
  if (format & 0x20) return 4;
  return 8;
}

void ProcessOneBlock(ZelEffect* effect, Input& in) {
  const uint32_t format = formats[in.Byte() % std::size(formats)];
  std::vector<uint8_t> pins[5];
  PinTypeRecord records[5];
  PinTypeRecord* inputs[4];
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
    records[pin] = PinTypeRecord{};
    records[pin].format = pinFormat;
    records[pin].length = length;
    const bool connected = pin == 0 || pin == 4 ? in.Byte() % 8 != 0 : in.Byte() % 2 == 0;
    records[pin].data = connected && !pins[pin].empty() ? pins[pin].data() : nullptr;
    if (pin < 4) inputs[pin] = &records[pin];
  }
  PinTypeRecord* outputs[1] = {&records[4]};
  const std::vector<uint8_t> before[4] = {pins[0], pins[1], pins[2], pins[3]};
  Check(effect->ProcessBlock(inputs, outputs, 0) == 1);
  for (int pin = 0; pin < 4; ++pin) Check(pins[pin] == before[pin]);
  const std::size_t written = pins[4].size() - canary;
  for (std::size_t i = written; i < pins[4].size(); ++i) Check(pins[4][i] == 0xA5);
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
  PlugIn& plugin = *static_cast<PlugIn*>(effect);
  for (int step = 0; step < 64 && !in.empty(); ++step) {
    try {
      switch (in.Byte() % 9) {
        case 0: {
          const int32_t id = static_cast<int32_t>(in.Byte() % 14) - 1;
          alignas(8) uint8_t value[sizeof(PinTypeRecord)] = {};
          for (auto& b : value) b = in.Byte();
          if (id == 0) {
            // A pin type's length sizes the block buffers: keep it to sizes a test can afford.
            auto* record = reinterpret_cast<PinTypeRecord*>(value);
            record->length = in.Length(5000);
          }
          effect->SetProperty(id, value, 0);
          break;
        }
        case 1: {
          alignas(8) uint8_t value[sizeof(PinTypeRecord) + 16];
          std::memset(value, 0x5A, sizeof value);
          const int32_t id = static_cast<int32_t>(in.Byte() % 14) - 1;
          const int32_t known = effect->GetProperty(id, value);
          Check(known == (id >= 0 && id <= 11 ? 1 : 0));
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
          effect->SetPinType(0, 0, &record);
          break;
        }
        case 4:
          answerStreamLength = in.Length(5000);
          effect->StartProcessing();
          break;
        case 5:
          effect->StopProcessing();
          break;
        case 6:
        case 7:
          ProcessOneBlock(effect, in);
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
