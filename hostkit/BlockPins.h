#pragma once

#include <cstdint>

#include "PropertyAccess.h"
#include "host/ZelEffect.h"
#include "params/PinTypeRecord.h"

namespace hostkit {

// The five pin records of one ProcessBlock call: the inputs "Input", "CutOff Osc", "Q Osc"
// and "Gain Osc", and the output. All start with one format and length (bufferLength equal
// to length, every other byte zero); a pin whose data stays null is not connected. Any
// record may be changed before Process. Allocates nothing, so a real-time host can use it.
struct BlockPins {
  static constexpr int InputCount = 4;

  BlockPins(uint32_t format, int32_t length) {
    for (PinTypeRecord* pin : {&input[0], &input[1], &input[2], &input[3], &output}) {
      *pin = MakePinType(format, length);
    }
  }

  // ProcessBlock with these records; the module's answer (always 1).
  int32_t Process(ZelEffect* effect) {
    PinTypeRecord* inputs[InputCount] = {&input[0], &input[1], &input[2], &input[3]};
    PinTypeRecord* outputs[1] = {&output};
    return effect->ProcessBlock(inputs, outputs, 0);
  }

  PinTypeRecord input[InputCount];
  PinTypeRecord output;
};

}  // namespace hostkit
