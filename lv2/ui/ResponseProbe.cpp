#include "ResponseProbe.h"

#include <cmath>
#include <set>
#include <stdexcept>

#include "params/PropertyId.h"

namespace ui {

namespace {

using namespace bridge;

// The full scale of the 16-bit resolution the host kit announces by default.
constexpr double FullScale = 32768.0;

template <typename T>
T Get(ZelEffect* effect, int32_t id) {
  T value{};
  effect->GetProperty(id, &value);
  return value;
}

template <typename T>
void Set(ZelEffect* effect, int32_t id, T value) {
  effect->SetProperty(id, &value, 0);
}

void SetRange(ZelEffect* effect, int32_t id, double minimum, double maximum) {
  double triple[3];
  effect->GetProperty(id, triple);
  triple[0] = minimum;
  triple[1] = maximum;
  effect->SetProperty(id, triple, 0);
}

// The settings as the bridge makes them from its ports: the order, the ranges, then the
// values, so that each value is clamped into the range set beside it.
void Apply(ZelEffect* effect, const ControlValues& c) {
  Set<int32_t>(effect, PropOrder, static_cast<int32_t>(std::lround(c[PortOrder])));
  SetRange(effect, PropCutoffRange, c[PortCutoffMin], c[PortCutoffMax]);
  SetRange(effect, PropQRange, c[PortQMin], c[PortQMax]);
  SetRange(effect, PropGainRange, c[PortGainMin], c[PortGainMax]);
  Set<double>(effect, PropCutoff, c[PortCutoff]);
  Set<double>(effect, PropQ, c[PortQ]);
  Set<double>(effect, PropGain, c[PortGain]);
  Set<double>(effect, PropMix, c[PortMix]);
  Set<double>(effect, PropFeedback, c[PortFeedback]);
  Set<int32_t>(effect, PropMute, c[PortMute] > 0.5f ? 1 : 0);
  // lv2:enabled: any value above 0 processes.
  Set<int32_t>(effect, PropBypass, c[PortEnabled] > 0.0f ? 0 : 1);
}

}  // namespace

ResponseProbe::ResponseProbe(const std::string& modulePath, int32_t sampleRate, int32_t length)
    : module_(modulePath), sampleRate_(sampleRate), length_(length) {}

MeasuredResponse ResponseProbe::Measure(const ControlValues& controls) const {
  hostkit::HostSettings answers;
  answers.blockLength = length_;
  answers.sampleRate = sampleRate_;
  answers.streamFormat = FormatDouble;
  hostkit::EffectHost host(module_, answers);
  ZelEffect* effect = host.Load();
  if (effect == nullptr) throw std::runtime_error("the module made no instance");
  effect->RegisterProperties();
  PinTypeRecord type{};
  type.format = FormatDouble;
  type.length = length_;
  type.bufferLength = length_;
  effect->SetPinType(0, 0, &type);
  Apply(effect, controls);
  effect->StartProcessing();

  std::vector<double> input(length_, 0.0), output(length_, 0.0);
  input[0] = FullScale;
  PinTypeRecord records[5] = {};
  for (PinTypeRecord& record : records) record = type;
  records[0].data = input.data();
  records[4].data = output.data();
  PinTypeRecord* inputs[4] = {&records[0], &records[1], &records[2], &records[3]};
  PinTypeRecord* outputs[1] = {&records[4]};
  effect->ProcessBlock(inputs, outputs, 0);
  for (double& sample : output) sample /= FullScale;

  MeasuredResponse measured;
  measured.spectrum = cli::Analyse(output, sampleRate_);
  measured.cutoffHz = Get<double>(effect, PropCutoff);
  measured.q = Get<double>(effect, PropQ);
  measured.order = Get<int32_t>(effect, PropOrder);
  measured.muted = Get<int32_t>(effect, PropMute) != 0;
  measured.bypassed = Get<int32_t>(effect, PropBypass) != 0;
  return measured;
}

ModuleDefaults ResponseProbe::Defaults() const {
  hostkit::EffectHost host(module_);
  ZelEffect* effect = host.Load();
  if (effect == nullptr) throw std::runtime_error("the module made no instance");
  effect->RegisterProperties();
  ModuleDefaults defaults;
  ControlValues& c = defaults.controls;
  c[PortCutoff] = static_cast<float>(Get<double>(effect, PropCutoff));
  c[PortQ] = static_cast<float>(Get<double>(effect, PropQ));
  c[PortGain] = static_cast<float>(Get<double>(effect, PropGain));
  c[PortOrder] = static_cast<float>(Get<int32_t>(effect, PropOrder));
  c[PortMix] = static_cast<float>(Get<double>(effect, PropMix));
  c[PortFeedback] = static_cast<float>(Get<double>(effect, PropFeedback));
  c[PortMute] = static_cast<float>(Get<int32_t>(effect, PropMute));
  c[PortEnabled] = Get<int32_t>(effect, PropBypass) != 0 ? 0.0f : 1.0f;
  const struct {
    int32_t id;
    Port low, high;
  } ranges[] = {{PropCutoffRange, PortCutoffMin, PortCutoffMax},
                {PropQRange, PortQMin, PortQMax},
                {PropGainRange, PortGainMin, PortGainMax}};
  for (const auto& range : ranges) {
    double triple[3];
    effect->GetProperty(range.id, triple);
    c[range.low] = static_cast<float>(triple[0]);
    c[range.high] = static_cast<float>(triple[1]);
  }
  // The orders it keeps, asking for each from below to above its limits.
  std::set<int32_t> orders;
  for (int32_t request = 0; request <= 12; ++request) {
    Set<int32_t>(effect, PropOrder, request);
    orders.insert(Get<int32_t>(effect, PropOrder));
  }
  defaults.orders.assign(orders.begin(), orders.end());
  return defaults;
}

}  // namespace ui
