/*
 * Fills in the host's answers before Load, so that they already describe the stream while the
 * instance is being created, then registers the properties and sets the input's pin type.
 */
#include "StreamInstance.h"

#include "PropertyAccess.h"

namespace hostkit {

ZelEffect* LoadForStream(EffectHost& host, const StreamSetup& setup) {
  HostSettings& answers = host.settings();
  answers.blockLength = setup.blockLength;
  answers.sampleRate = setup.sampleRate;
  answers.resolution = setup.resolution;
  answers.streamFormat = setup.pinFormat;
  answers.streamLength = setup.blockLength;
  ZelEffect* effect = host.Load();
  if (effect == nullptr) return nullptr;
  effect->RegisterProperties();
  PinTypeRecord type = MakePinType(setup.pinFormat, setup.blockLength);
  effect->SetPinType(0, 0, &type);
  return effect;
}

}  // namespace hostkit
