#pragma once

#include <cstdint>

#include "../params/PinTypeRecord.h"
#include "HostCallback.h"

// The host's effect base class. Hosts call the virtual operations by their position in the
// table, so the declaration order below is binding: under the Itanium C++ ABI the virtual
// destructor fills the first two slots (complete and deleting destructor), GetEffectName is
// slot 2 and RegisterProperties slot 26. Every argument list is the host's full list, also
// where an operation ignores its arguments. 32-bit values are int32_t, the truth value bool.
//
// The defaults below are what an operation answers when a derived effect does not replace
// it: a constant, nothing, or the host's answer to the matching callback code.
class ZelEffect {
 public:
  ZelEffect(HostCallback callback, int32_t hostParam1, int32_t hostParam2);
  virtual ~ZelEffect();

  virtual void GetEffectName(char* text);  // text holds 12 bytes
  virtual void StartProcessing();
  virtual int32_t ProcessBlock(PinTypeRecord** inputs, PinTypeRecord** outputs, int32_t unused);
  virtual void StopProcessing();
  virtual bool GetPinName(int32_t pin, int32_t direction, char* text);
  virtual int32_t ForwardCode129();
  virtual int32_t ForwardCode130();
  virtual int32_t ForwardCode2(int32_t a, int32_t b);
  virtual int32_t ForwardCode3(int32_t a, int32_t b);
  virtual void SetProperty(int32_t id, void* value, int32_t unused);
  virtual int32_t GetProperty(int32_t id, void* buffer);
  virtual int32_t GetPinType(int32_t pin, int32_t direction, PinTypeRecord* record);
  virtual int32_t ReservedA();
  virtual int32_t ReservedB(int32_t a);
  virtual int32_t ReservedC(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                            int32_t g);
  virtual int32_t ReservedD(int32_t a, int32_t b);
  virtual void ReservedE();
  virtual void ReservedF();
  virtual void SetSampleRate(int32_t rate, int32_t selector);
  virtual void SetBlockLength(int32_t length, int32_t selector);
  virtual void ReservedG(int32_t a, int32_t b, int32_t c);
  virtual int32_t SetPinType(int32_t a, int32_t b, PinTypeRecord* record);
  virtual int32_t ReservedH(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                            int32_t g, int32_t h, int32_t i, int32_t j, int32_t k);
  virtual int32_t StepProperty(int32_t selector1, int32_t selector2, int32_t id, double* value);
  virtual void RegisterProperties();

  ZelEffect(const ZelEffect&) = delete;
  ZelEffect& operator=(const ZelEffect&) = delete;

  // Base part, in the host's order. Only hostCallback is read by the module; the rest is
  // kept for the host exactly as it was set at creation.
  HostCallback hostCallback;
  uint8_t reservedBytes[12];
  uint8_t reservedFlag;  // 0
  int32_t hostParam1;
  int32_t reservedWords[2];  // 0, 0
  int32_t hostParam2;
  int32_t reservedWord;  // 2

 protected:
  // Calls the host; a host that gave no callback answers 0 to everything.
  int32_t CallHost(int32_t code, int32_t param, intptr_t address);
};
