#include "PlugIn.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "../params/PropertyId.h"
#include "../params/PropertyRules.h"
#include "EffectName.h"

namespace {

constexpr int32_t DirectionInput = 0;
constexpr int32_t DirectionOutput = 1;

constexpr const char* InputPinNames[] = {"Input", "CutOff Osc", "Q Osc", "Gain Osc"};
constexpr int32_t InputPinCount = 4;
constexpr const char* OutputPinName = "Output";

bool AcceptsPinType(const PinTypeRecord& record) {
  if ((record.format & FormatDouble) != 0) return true;
  constexpr uint32_t converted = FormatRaw64 | FormatFloat | FormatInt32 | FormatInt16;
  return record.length >= MinConvertedPinLength && (record.format & FormatMarker) != 0 &&
         (record.format & converted) != 0;
}

// A block buffer starts on a 64-byte boundary, so that no 32-byte load or store of the
// vector code straddles two cache lines, and buffer `index` of a set a further index * 512
// bytes on: buffers at the same place modulo 4096 bytes would otherwise have a load from one
// wait for a store to another. A buffer of a page or more starts from a page boundary, so
// that the four of a set lie at four places whatever addresses the allocator hands out
// (large blocks usually come page-aligned, but from the heap once the allocator has raised
// its threshold for mapping them). The array is allocated with room for that and for the
// address new[] returned, kept in the element just before the buffer.
constexpr int32_t BufferAlignment = 64;  // bytes
constexpr int32_t PageBytes = 4096;
constexpr int32_t BufferStagger = 512;  // bytes, times the buffer's index in its set

double* NewZeroedBuffer(int32_t length, int32_t index) {
  const std::size_t alignment =
      static_cast<std::size_t>(length) * sizeof(double) >= PageBytes ? PageBytes : BufferAlignment;
  const std::size_t slack = (sizeof(double*) + alignment + 3 * BufferStagger) / sizeof(double) + 1;
  double* const raw = new double[static_cast<std::size_t>(length) + slack]();
  const auto start = reinterpret_cast<uintptr_t>(raw + 1);
  const uintptr_t aligned = (start + alignment - 1) & ~uintptr_t{alignment - 1};
  double* const buffer = reinterpret_cast<double*>(aligned + index * BufferStagger);
  std::memcpy(buffer - 1, &raw, sizeof raw);
  return buffer;
}

// Frees a buffer of NewZeroedBuffer; null-safe.
void DeleteBuffer(double*& buffer) {
  if (buffer == nullptr) return;
  double* raw;
  std::memcpy(&raw, buffer - 1, sizeof raw);
  delete[] raw;
  buffer = nullptr;
}

template <typename T>
void DeleteArray(T*& pointer) {
  delete[] pointer;
  pointer = nullptr;
}

// Frees an array of separately allocated records and the array itself.
template <typename T>
void DeleteRecords(T**& records, int32_t count) {
  if (records == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    delete records[i];
    records[i] = nullptr;
  }
  DeleteArray(records);
}

}  // namespace

PlugIn::PlugIn(HostCallback callback, int32_t hostParam1, int32_t hostParam2)
    : ZelEffect(callback, hostParam1, hostParam2) {
  blockLength = CallHost(HostQueryTiming, 0, 1);
  sampleRate = CallHost(HostQueryTiming, 1, 1);
  SetDefaults(parameters);
  lastCutoffHz = -1.0;
  lastQ = -1.0;
  running = 0;
  // Not meaningful before StartProcessing; zero so that nothing reads garbage.
  lastOutput = 0.0;
  fullScale = 0.0;
  invFullScale = 0.0;
  sectionCount = parameters.order / 2;
  sectionCoeffs = nullptr;
  sectionStates = nullptr;
  workBuffer = nullptr;
  cutoffModBuffer = nullptr;
  qModBuffer = nullptr;
  gainModBuffer = nullptr;
  blockBufferLength = 0;
  AllocateSections();
}

PlugIn::~PlugIn() {
  FreeBlockBuffers();
  FreeSections();
}

// A null text, record or buffer asks for nothing, as in SetPinType and the property
// operations.
void PlugIn::GetEffectName(char* text) {
  if (text == nullptr) return;
  std::strncpy(text, EffectName, EffectNameField);
}

bool PlugIn::GetPinName(int32_t pin, int32_t direction, char* text) {
  if (text == nullptr) return true;
  if (direction == DirectionInput && pin >= 0 && pin < InputPinCount) {
    std::strcpy(text, InputPinNames[pin]);
  } else if (direction == DirectionOutput) {
    std::strcpy(text, OutputPinName);
  }
  return true;
}

// Through the table, so that a class derived from this one that replaces the code-129 or
// code-130 forwarding is honoured.
int32_t PlugIn::ForwardCode2(int32_t, int32_t) {
  return ForwardCode129();
}
int32_t PlugIn::ForwardCode3(int32_t, int32_t) {
  return ForwardCode130();
}

int32_t PlugIn::GetPinType(int32_t, int32_t direction, PinTypeRecord* record) {
  if (direction != DirectionInput && direction != DirectionOutput) return -1;
  if (record == nullptr) return -1;  // nothing written, as for an unknown direction
  record->format = FormatDouble;
  record->pinFlag = 0;
  record->length = blockLength;
  record->bufferLength = blockLength;
  return direction;
}

// The sections in force were designed for the former rate: like an order change, a new
// rate makes the next processed sample design them again.
void PlugIn::SetSampleRate(int32_t rate, int32_t selector) {
  if (selector != 1 || rate == sampleRate) return;
  sampleRate = rate;
  lastCutoffHz = -1.0;
  lastQ = -1.0;
}

void PlugIn::SetBlockLength(int32_t length, int32_t selector) {
  if (selector != 1 || length == blockLength) return;
  blockLength = length;
  SendPropertyChanged(PropPinType);
}

int32_t PlugIn::SetPinType(int32_t, int32_t, PinTypeRecord* record) {
  ApplyPinType(record);
  return 0;
}

void PlugIn::ApplyPinType(const PinTypeRecord* record) {
  // A host that proposes no record proposes nothing to accept.
  if (record == nullptr || !AcceptsPinType(*record)) return;
  // While running the new buffers are made before anything is announced, so that a type
  // they cannot be made for is refused, and an allocation failure reaches the host, with
  // the buffers and the announced type as they were. A length below 1 would leave buffers
  // that no block can write its output from.
  BlockBufferSet fresh;
  if (running == 1) {
    if (record->length < 1 || record->length > MaxBlockBufferLength) return;
    fresh.Allocate(record->length);
  }
  // The host's callback signature takes a mutable address; the host only reads it.
  const intptr_t address = reinterpret_cast<intptr_t>(record);
  for (int32_t pin = 0; pin < InputPinCount; ++pin) CallHost(HostInputPinType, pin, address);
  CallHost(HostOutputPinType, 0, address);
  if (running == 1) {
    FreeBlockBuffers();
    AdoptBlockBuffers(fresh);
  }
  SendPropertyChanged(PropPinType);
}

void PlugIn::AllocateSections() {
  try {
    sectionCoeffs = new BiquadCoefficients*[sectionCount]();
    sectionStates = new BiquadState*[sectionCount]();
    for (int32_t i = 0; i < sectionCount; ++i) {
      sectionCoeffs[i] = new BiquadCoefficients{};
      sectionStates[i] = new BiquadState{};
    }
  } catch (...) {
    FreeSections();
    throw;
  }
}

void PlugIn::FreeSections() {
  DeleteRecords(sectionCoeffs, sectionCount);
  DeleteRecords(sectionStates, sectionCount);
}

void BlockBufferSet::Allocate(int32_t count) {
  // Fails the way new[] fails for a negative count or one beyond the address space.
  if (count < 0 || count > PlugIn::MaxBlockBufferLength) throw std::bad_array_new_length();
  // Each new[] that fails leaves the ones before it to the destructor.
  work = NewZeroedBuffer(count, 0);
  cutoffMod = NewZeroedBuffer(count, 1);
  gainMod = NewZeroedBuffer(count, 2);
  qMod = NewZeroedBuffer(count, 3);
  length = count;
}

BlockBufferSet::~BlockBufferSet() {
  DeleteBuffer(work);
  DeleteBuffer(cutoffMod);
  DeleteBuffer(qMod);
  DeleteBuffer(gainMod);
}

void PlugIn::AllocateBlockBuffers(int32_t length) {
  BlockBufferSet fresh;
  fresh.Allocate(length);
  AdoptBlockBuffers(fresh);
}

void PlugIn::AdoptBlockBuffers(BlockBufferSet& buffers) {
  workBuffer = std::exchange(buffers.work, nullptr);
  cutoffModBuffer = std::exchange(buffers.cutoffMod, nullptr);
  qModBuffer = std::exchange(buffers.qMod, nullptr);
  gainModBuffer = std::exchange(buffers.gainMod, nullptr);
  blockBufferLength = std::exchange(buffers.length, 0);
}

void PlugIn::FreeBlockBuffers() {
  DeleteBuffer(workBuffer);
  DeleteBuffer(cutoffModBuffer);
  DeleteBuffer(qModBuffer);
  DeleteBuffer(gainModBuffer);
  blockBufferLength = 0;
}

void PlugIn::SendPropertyChanged(int32_t id) {
  CallHost(HostPropertyChanged, id, 0);
}
