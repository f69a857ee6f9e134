#include "EntryPoints.h"

#include <cstring>

#include "EffectName.h"
#include "PlugIn.h"

#define BRIMVALE_EXPORT __attribute__((visibility("default")))

namespace {
constexpr int32_t DescriptorCode = 75;
constexpr DefaultProps Defaults{4, 1, 0, 7, 1};
}  // namespace

extern "C" {

BRIMVALE_EXPORT ZelEffect* LoadEffect(HostCallback callback, int32_t hostParam1,
                                      int32_t hostParam2) {
  // A throwing new: an allocation failure in the instance or its sections reaches the
  // host as std::bad_alloc, after the new-expression has released the instance's memory.
  return new PlugIn(callback, hostParam1, hostParam2);
}

BRIMVALE_EXPORT int32_t UnLoadEffect(ZelEffect* effect) {
  delete effect;
  return 1;
}

// Null arguments are left out, like the null records the effect's operations accept.
BRIMVALE_EXPORT void ZelQuarDefProps(char* name, int32_t* value, DefaultProps* props) {
  if (name != nullptr) std::strncpy(name, EffectName, EffectNameField);
  if (value != nullptr) *value = DescriptorCode;
  if (props == nullptr) return;
  props->inputPinCount = Defaults.inputPinCount;
  props->outputPinCount = Defaults.outputPinCount;
  props->fourthWord = Defaults.fourthWord;
  props->fifthWord = Defaults.fifthWord;
}
}
