#pragma once

#include <cstdint>

#include "EffectHost.h"

namespace hostkit {

// The stream a host runs an instance on.
struct StreamSetup {
  int32_t sampleRate = 48000;
  int32_t blockLength = 512;
  int32_t resolution = 1;  // the answer to code 17: 1 the 16-bit full scale, 2 the 32-bit one
  uint32_t pinFormat = FormatDouble;
};

// Makes the host answer as the stream says (the stream's pin type, of the block's length),
// creates the instance, has it register its properties and sets the stream's pin type on
// its input. The instance is not started, so that the caller can apply settings first and
// then call StartProcessing. Null when the module made no instance; whatever the module
// throws passes through.
ZelEffect* LoadForStream(EffectHost& host, const StreamSetup& setup);

}  // namespace hostkit
