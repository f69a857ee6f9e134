// The instance's side of the property exchange: the rules of params/ work on the instance's
// parameters; the pin type, which the host describes, and the order, which rebuilds the
// sections, are carried out here.

#include <cstring>

#include "../params/PropertyId.h"
#include "../params/PropertyRegistration.h"
#include "../params/PropertyRules.h"
#include "../params/ZeroFilled.h"
#include "PlugIn.h"

class PlugIn::PropertyLink final : public PropertyHost {
 public:
  explicit PropertyLink(PlugIn& plugin) : plugin_(plugin) {}
  void Changed(int32_t id) override { plugin_.SendPropertyChanged(id); }
  void Update(int32_t mask, PropertyRecord& record) override {
    plugin_.CallHost(HostUpdateProperty, mask, reinterpret_cast<intptr_t>(&record));
  }
  void Register(int32_t flag, PropertyRecord& record) override {
    plugin_.CallHost(HostRegisterProperty, flag, reinterpret_cast<intptr_t>(&record));
  }

 private:
  PlugIn& plugin_;
};

int32_t PlugIn::GetProperty(int32_t id, void* buffer) {
  if (id == PropPinType && buffer != nullptr) {
    // The host holds the pin description; it fills the record and the copy goes out.
    auto description = ZeroFilled<PinTypeRecord>();
    CallHost(HostDescribePin, 0, reinterpret_cast<intptr_t>(&description));
    std::memcpy(buffer, &description, sizeof description);
    return 1;
  }
  return ReadProperty(parameters, id, buffer);
}

void PlugIn::SetProperty(int32_t id, void* value, int32_t) {
  if (value == nullptr) return;
  if (id == PropPinType) {
    ApplyPinType(static_cast<const PinTypeRecord*>(value));
  } else if (id == PropOrder) {
    int32_t requested;
    std::memcpy(&requested, value, sizeof requested);
    ApplyOrder(requested);
  } else {
    PropertyLink link(*this);
    WriteProperty(parameters, link, id, value);
  }
}

int32_t PlugIn::StepProperty(int32_t selector1, int32_t selector2, int32_t id, double* value) {
  return ::StepProperty(parameters, selector1, selector2, id, value);
}

void PlugIn::RegisterProperties() {
  PropertyLink link(*this);
  ::RegisterProperties(parameters, link);
}

// After a rebuild that failed for want of memory there are no sections, and the same
// request is taken again instead of being ignored.
void PlugIn::ApplyOrder(int32_t requested) {
  const auto n = OrderChange(requested, parameters.order, sectionCoeffs != nullptr);
  if (!n) return;
  FreeSections();
  parameters.order = *n;
  sectionCount = *n / 2;
  AllocateSections();
  // The new sections pass their input through until the next processed sample designs
  // them for the current cutoff, Q and sample rate.
  lastCutoffHz = -1.0;
  lastQ = -1.0;
  SendPropertyChanged(PropOrder);
}

void PlugIn::MarkLive(uint8_t live) {
  PropertyLink link(*this);
  SendLiveUpdates(link, live);
}
