#pragma once

#include <cstdint>
#include <vector>

#include "SignalRig.h"

// The module driven directly with float pins, block by block, without the bridge: what
// the bridge's output is compared with.
class DirectModule {
 public:
  DirectModule() : host_(brimvale_test::Module(), Settings()) {
    effect_ = host_.Load();
    effect_->RegisterProperties();
    effect_->StartProcessing();
  }
  void Set(int32_t id, double value) { effect_->SetProperty(id, &value, 0); }
  void SetOrder(int32_t order) { effect_->SetProperty(6, &order, 0); }
  void SetRange(int32_t id, double minimum, double maximum) {
    double triple[3];
    effect_->GetProperty(id, triple);
    triple[0] = minimum;
    triple[1] = maximum;
    effect_->SetProperty(id, triple, 0);
  }
  // Samples for the three control pins (cutoff, Q, gain) in the pins' full scale, each
  // null or as long as the input.
  std::vector<float> RunPins(std::vector<float> input, const float* const pinSamples[3]) {
    std::vector<float> out(input.size());
    std::vector<double> wide(input.begin(), input.end()), control[3];
    PinTypeRecord pins[5] = {};
    for (auto& pin : pins) {
      pin.format = FormatMarker | FormatDouble;
      pin.length = static_cast<int32_t>(input.size());
    }
    pins[4].format = FormatMarker | FormatFloat;
    pins[0].data = wide.data();
    for (int i = 0; i < 3; ++i) {
      if (pinSamples[i] == nullptr) continue;
      control[i].assign(pinSamples[i], pinSamples[i] + input.size());
      pins[1 + i].data = control[i].data();
    }
    pins[4].data = out.data();
    PinTypeRecord* inputs[4] = {&pins[0], &pins[1], &pins[2], &pins[3]};
    PinTypeRecord* outputs[1] = {&pins[4]};
    effect_->ProcessBlock(inputs, outputs, 0);
    return out;
  }
  // cutoffCv: CutOff Osc samples (-1 to 1) for the control pin, or none.
  std::vector<float> Run(std::vector<float> input, std::vector<float> cutoffCv = {}) {
    std::vector<float> out(input.size());
    for (float& x : cutoffCv) x *= 32768.0f;
    PinTypeRecord pins[5] = {};
    for (auto& pin : pins) {
      pin.format = FormatMarker | FormatFloat;
      pin.length = static_cast<int32_t>(input.size());
    }
    pins[0].data = input.data();
    if (!cutoffCv.empty()) pins[1].data = cutoffCv.data();
    pins[4].data = out.data();
    PinTypeRecord* inputs[4] = {&pins[0], &pins[1], &pins[2], &pins[3]};
    PinTypeRecord* outputs[1] = {&pins[4]};
    effect_->ProcessBlock(inputs, outputs, 0);
    return out;
  }

 private:
  static hostkit::HostSettings Settings() {
    hostkit::HostSettings settings;
    settings.blockLength = 4096;
    settings.streamFormat = FormatMarker | FormatFloat;
    return settings;
  }
  hostkit::EffectHost host_;
  ZelEffect* effect_ = nullptr;
};

inline std::vector<float> Floats(const std::vector<double>& values) {
  return std::vector<float>(values.begin(), values.end());
}
