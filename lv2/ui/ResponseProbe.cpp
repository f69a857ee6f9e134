#include "ResponseProbe.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "Analysis.h"
#include "BlockPins.h"
#include "ModuleLink.h"
#include "PropertyAccess.h"
#include "SoundingCutoff.h"
#include "StreamInstance.h"
#include "host/HostCallback.h"
#include "params/PropertyId.h"

namespace ui {

namespace {

using namespace bridge;

// The full scale of the 16-bit resolution the host kit announces by default.
constexpr double FullScale = FullScale16;

using hostkit::Get;
using hostkit::Set;

}  // namespace

ResponseProbe::ResponseProbe(const std::string& modulePath, int32_t sampleRate, int32_t length)
    : module_(modulePath), sampleRate_(sampleRate), length_(length) {
  hostkit::EffectHost host(module_);
  ZelEffect* effect = host.Load();
  if (effect == nullptr) throw std::runtime_error("the module made no instance");
  effect->RegisterProperties();
  facts_ = bridge::ReadModuleFacts(effect);
}

void ResponseProbe::Run(const ControlValues& controls, std::vector<double>& block,
                        MeasuredResponse* measured) const {
  const auto length = static_cast<int32_t>(block.size());
  hostkit::EffectHost host(module_);
  ZelEffect* effect = hostkit::LoadForStream(host, {sampleRate_, length, 1, FormatDouble});
  if (effect == nullptr) throw std::runtime_error("the module made no instance");
  // The order, then everything the bridge's ApplyChanges sends; mute and bypass, which the
  // bridge makes with fades of its own, as the module's switches, which sound the same once
  // the fades are over.
  Set<int32_t>(effect, PropOrder, facts_.OrderFor(controls[PortOrder]));
  bridge::Settings settings, applied{};
  std::copy(controls.begin(), controls.end(), settings.value);
  settings = bridge::Sounding(settings, sampleRate_);  // as the bridge hands them over
  bridge::ApplyChanges(effect, settings, applied, true);
  Set<int32_t>(effect, PropMute, bridge::On(controls[PortMute]) ? 1 : 0);
  Set<int32_t>(effect, PropBypass, bridge::On(controls[PortEnabled]) ? 0 : 1);
  effect->StartProcessing();

  std::vector<double> input(block.size()), output(block.size(), 0.0);
  for (std::size_t i = 0; i < block.size(); ++i) input[i] = block[i] * FullScale;
  hostkit::BlockPins pins(FormatDouble, length);
  pins.input[0].data = input.data();
  pins.output.data = output.data();
  pins.Process(effect);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = output[i] / FullScale;

  if (measured != nullptr) {
    measured->cutoffHz = Get<double>(effect, PropCutoff);
    measured->q = Get<double>(effect, PropQ);
    measured->order = Get<int32_t>(effect, PropOrder);
    measured->muted = Get<int32_t>(effect, PropMute) != 0;
    measured->bypassed = Get<int32_t>(effect, PropBypass) != 0;
  }
}

MeasuredResponse ResponseProbe::Measure(const ControlValues& controls) const {
  MeasuredResponse measured;
  // Both runs store the same settings; the first reports them. No readings at chosen
  // frequencies: the window draws from the bins.
  bool reported = false;
  measured.spectrum = response::Measure(
      [&](std::vector<double>& block) {
        Run(controls, block, reported ? nullptr : &measured);
        reported = true;
      },
      length_, sampleRate_, {});
  return measured;
}

ModuleDefaults ResponseProbe::Defaults() const {
  ModuleDefaults defaults;
  for (const bridge::PortInfo& port : bridge::PortTable) {
    if (port.kind != bridge::PortKind::Control) continue;
    const bridge::PortRange range = bridge::RangeOf(facts_, port);
    defaults.controls[port.index] = float(range.value);
    defaults.minimum[port.index] = float(range.minimum);
    defaults.maximum[port.index] = float(range.maximum);
  }
  const std::set<int32_t> orders = facts_.Orders();
  defaults.orders.assign(orders.begin(), orders.end());
  return defaults;
}

}  // namespace ui
