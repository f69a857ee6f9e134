#pragma once

#include <cstddef>
#include <cstdint>

#include "../filter/SectionTypes.h"
#include "../filter/FilterParameters.h"
#include "../filter/design/SectionDesigner.h"
#include "ZelEffect.h"

// Four zero-filled block buffers made together, freed by the destructor unless a PlugIn
// takes them over.
struct BlockBufferSet {
  BlockBufferSet() = default;
  BlockBufferSet(const BlockBufferSet&) = delete;
  BlockBufferSet& operator=(const BlockBufferSet&) = delete;
  ~BlockBufferSet();
  // A negative count, or one beyond PlugIn::MaxBlockBufferLength, fails like an exhausted
  // allocator (std::bad_alloc); on failure nothing stays allocated.
  void Allocate(int32_t count);

  double* work = nullptr;
  double* cutoffMod = nullptr;
  double* gainMod = nullptr;
  double* qMod = nullptr;
  int32_t length = 0;
};

// The filter effect: the instance LoadEffect creates. Fields follow the base part in this
// order; hosts never read them, but tests and our own tools look at them through a pointer
// to the instance, so the order is kept stable.
//
// The host calls the operations of one instance one at a time; different instances share
// nothing and may run on different threads.
class PlugIn : public ZelEffect {
 public:
  // The longest block the buffers are made for: 2^22 samples (87 s at 48 kHz), 128 MiB for
  // the four buffers. A host asking for more gets an allocation failure rather than having
  // gigabytes zero-filled on its behalf.
  static constexpr int32_t MaxBlockBufferLength = 1 << 22;

  // Asks the host for block length and sample rate (code 11), takes every property's
  // default and builds the default order's pass-through sections. Throws std::bad_alloc with
  // nothing left allocated.
  PlugIn(HostCallback callback, int32_t hostParam1, int32_t hostParam2);
  // Frees everything the instance owns, running or not, without calling the host.
  ~PlugIn() override;

  void GetEffectName(char* text) override;
  // Learns full scale and block length from the host, creates the block buffers, clears
  // the section histories and marks the modulated properties live. Throws std::bad_alloc
  // (the instance then stays stopped, without buffers).
  void StartProcessing() override;
  void StopProcessing() override;
  // One block from the four input pins to the output pin; always answers 1. Never
  // allocates, locks or calls the host. Pins longer than the block buffers are processed
  // up to the buffers' length; while stopped nothing is touched.
  int32_t ProcessBlock(PinTypeRecord** inputs, PinTypeRecord** outputs, int32_t unused) override;
  bool GetPinName(int32_t pin, int32_t direction, char* text) override;
  int32_t ForwardCode2(int32_t a, int32_t b) override;
  int32_t ForwardCode3(int32_t a, int32_t b) override;
  int32_t GetPinType(int32_t pin, int32_t direction, PinTypeRecord* record) override;
  // A new rate makes the next processed sample design the sections again.
  void SetSampleRate(int32_t rate, int32_t selector) override;
  void SetBlockLength(int32_t length, int32_t selector) override;
  int32_t SetPinType(int32_t a, int32_t b, PinTypeRecord* record) override;

  // Property exchange with the host, by the rules of params/. Buffers hold the property's
  // value format; requests are clamped silently and announced with property-changed
  // notices (code 29).
  void SetProperty(int32_t id, void* value, int32_t unused) override;
  int32_t GetProperty(int32_t id, void* buffer) override;
  int32_t StepProperty(int32_t selector1, int32_t selector2, int32_t id, double* value) override;
  void RegisterProperties() override;

  // Rebuilds the sections for the order the request asks for (may throw std::bad_alloc).
  void ApplyOrder(int32_t requested);

  // Takes a pin type proposed by the host for all pins at once, or refuses it silently.
  // While running, an accepted type re-sizes the block buffers; a length below 1 or beyond
  // MaxBlockBufferLength is then refused, and an allocation failure (std::bad_alloc)
  // leaves everything as it was, with nothing sent.
  void ApplyPinType(const PinTypeRecord* record);

  // Builds sectionCount pass-through sections. On failure frees what it made and rethrows.
  void AllocateSections();
  // Frees the sections counted with the sectionCount they were made with; null-safe.
  void FreeSections();
  // Four zero-filled buffers of length doubles. A negative length, or one beyond
  // MaxBlockBufferLength, fails like an exhausted allocator (std::bad_alloc); on failure
  // the instance's buffer pointers are left as they were.
  void AllocateBlockBuffers(int32_t length);
  // Takes the buffers over; the instance must hold none.
  void AdoptBlockBuffers(BlockBufferSet& buffers);
  void FreeBlockBuffers();

  void SendPropertyChanged(int32_t id);

 private:
  // The property rules' way to the host, through the callback.
  class PropertyLink;
  // Marks the modulated properties live (1) or not (0) at the host.
  void MarkLive(uint8_t live);

 public:
  int32_t blockLength;          // samples per block as the host announced it
  int32_t sampleRate;           // Hz
  FilterParameters parameters;  // what the properties set, by the rules of params/
  double lastCutoffHz;          // cutoff the coefficients were designed for; -1: none yet
  double lastQ;                 // Q the coefficients were designed for; -1: none yet
  int32_t running;              // 1 while the block buffers exist
  double lastOutput;
  int32_t sectionCount;  // order / 2
  double fullScale;      // 32768 or 2147483392, from the host's resolution
  double invFullScale;
  BiquadCoefficients** sectionCoeffs;  // sectionCount records, in cascade order
  BiquadState** sectionStates;
  double* workBuffer;  // "Input" samples, then the signal in place, then the output
  double* cutoffModBuffer;
  double* qModBuffer;
  double* gainModBuffer;      // "Gain Osc" samples, then the per-sample gain
  int32_t blockBufferLength;  // doubles in each block buffer; 0 without buffers
  SectionDesigner designer;   // keeps what consecutive designs share
};
