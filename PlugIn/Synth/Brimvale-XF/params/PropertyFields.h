#pragma once

#include <cstdint>

#include "PropertyRecord.h"
#include "PropertyTable.h"

// The values the property rules read and write, as references to wherever the effect keeps
// them, and the way the rules reach the host. Nothing here knows the effect instance.

struct RangeFields {
  double& value;
  double& minimum;
  double& maximum;
  double* linear;  // 10^(value / 20), kept in step for a value in dB; null otherwise
};

struct PropertyFields {
  int32_t& bypass;
  int32_t& mute;
  int32_t& order;
  RangeFields cutoff;
  RangeFields q;
  RangeFields gain;
  double& mix;
  double& feedback;

  RangeFields& Of(const RangedProperty& property) {
    return property.valueId == PropCutoff ? cutoff : property.valueId == PropQ ? q : gain;
  }
  const RangeFields& Of(const RangedProperty& property) const {
    return property.valueId == PropCutoff ? cutoff : property.valueId == PropQ ? q : gain;
  }
  int32_t& Switch(int32_t id) { return id == PropMute ? mute : bypass; }
  const int32_t& Switch(int32_t id) const { return id == PropMute ? mute : bypass; }
  double& Unit(int32_t id) { return id == PropMix ? mix : feedback; }
  const double& Unit(int32_t id) const { return id == PropMix ? mix : feedback; }
};

// The host's side of the property exchange; every call is synchronous.
class PropertyHost {
 public:
  virtual void Changed(int32_t id) = 0;                             // notice, code 29
  virtual void Update(int32_t mask, PropertyRecord& record) = 0;    // partial update, code 30
  virtual void Register(int32_t flag, PropertyRecord& record) = 0;  // registration, code 27

 protected:
  ~PropertyHost() = default;
};
