/*
 * Keeps the host's callback and creation values, and supplies the answers an effect gives for
 * operations it does not replace. The four forwarding operations reach the host through CallHost,
 * which needs only the callback stored at construction. The other operations ignore their
 * arguments, leave the caller's buffers untouched and return a constant or nothing.
 */
#include "ZelEffect.h"

#include <cstring>

ZelEffect::ZelEffect(HostCallback callback, int32_t param1, int32_t param2)
    : hostCallback(callback),
      reservedFlag(0),
      hostParam1(param1),
      reservedWords{0, 0},
      hostParam2(param2),
      reservedWord(2) {
  // The initializer list leaves this array out, so without the fill its bytes would be
  // indeterminate.
  std::memset(reservedBytes, 0, sizeof reservedBytes);
}

ZelEffect::~ZelEffect() = default;

int32_t ZelEffect::CallHost(int32_t code, int32_t param, intptr_t address) {
  // Passing this tells the host which effect is calling. With a null callback the forwarding
  // operations therefore return 0 as well.
  return hostCallback != nullptr ? hostCallback(this, code, param, address) : 0;
}

void ZelEffect::GetEffectName(char*) {}
void ZelEffect::StartProcessing() {}
int32_t ZelEffect::ProcessBlock(PinTypeRecord**, PinTypeRecord**, int32_t) {
  return 1;
}
void ZelEffect::StopProcessing() {}
bool ZelEffect::GetPinName(int32_t, int32_t, char*) {
  return false;
}
int32_t ZelEffect::ForwardCode129() {
  return CallHost(HostForward129, 0, 0);
}
int32_t ZelEffect::ForwardCode130() {
  return CallHost(HostForward130, 0, 0);
}
// b travels in the pointer-sized address argument; widening keeps its sign, so -1 arrives as -1 in
// a 64-bit build too.
int32_t ZelEffect::ForwardCode2(int32_t a, int32_t b) {
  return CallHost(HostForward2, a, b);
}
int32_t ZelEffect::ForwardCode3(int32_t a, int32_t b) {
  return CallHost(HostForward3, a, b);
}
void ZelEffect::SetProperty(int32_t, void*, int32_t) {}
int32_t ZelEffect::GetProperty(int32_t, void*) {
  return 0;
}
int32_t ZelEffect::GetPinType(int32_t, int32_t, PinTypeRecord*) {
  return 0;
}
int32_t ZelEffect::ReservedA() {
  return 0;
}
int32_t ZelEffect::ReservedB(int32_t) {
  return 0;
}
int32_t ZelEffect::ReservedC(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return 1;
}
int32_t ZelEffect::ReservedD(int32_t, int32_t) {
  return 1;
}
void ZelEffect::ReservedE() {}
void ZelEffect::ReservedF() {}
void ZelEffect::SetSampleRate(int32_t, int32_t) {}
void ZelEffect::SetBlockLength(int32_t, int32_t) {}
void ZelEffect::ReservedG(int32_t, int32_t, int32_t) {}
int32_t ZelEffect::SetPinType(int32_t, int32_t, PinTypeRecord*) {
  return 0;
}
int32_t ZelEffect::ReservedH(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t, int32_t, int32_t) {
  return 0;
}
int32_t ZelEffect::StepProperty(int32_t, int32_t, int32_t, double*) {
  return 0;
}
void ZelEffect::RegisterProperties() {}
