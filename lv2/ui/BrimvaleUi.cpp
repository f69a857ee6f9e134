// The plugins' own window as an LV2 X11 UI, one for every variant, which
// differ only in which ports come before and among the controls: the window works with the
// port table's ports and the variant's indices are used only here. It embeds in the host's
// window (ui:parent),
// tells the host its size (ui:resize), runs on the host's idle calls (ui:idleInterface),
// hears control ports through port_event and changes them through write_function only.
// The response it draws comes from the module in this bundle, measured by its own instance
// on the window's worker thread.

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "CurveWindow.h"
#include "PortTable.h"
#include "UiDescription.h"

namespace {

constexpr int32_t FallbackSampleRate = 48000;

struct HostOptions {
  double sampleRate = 0;
  double scale = 0;
};

HostOptions ReadOptions(const LV2_Feature* const* features) {
  const LV2_URID_Map* map = nullptr;
  const LV2_Options_Option* options = nullptr;
  for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
    if (std::strcmp(features[i]->URI, LV2_URID__map) == 0)
      map = static_cast<const LV2_URID_Map*>(features[i]->data);
    if (std::strcmp(features[i]->URI, LV2_OPTIONS__options) == 0)
      options = static_cast<const LV2_Options_Option*>(features[i]->data);
  }
  HostOptions found;
  if (map == nullptr || options == nullptr) return found;
  const LV2_URID rate = map->map(map->handle, LV2_PARAMETERS__sampleRate);
  const LV2_URID scale = map->map(map->handle, LV2_UI__scaleFactor);
  const LV2_URID floatType = map->map(map->handle, "http://lv2plug.in/ns/ext/atom#Float");
  for (const LV2_Options_Option* o = options; o->key != 0; ++o) {
    if (o->type != floatType || o->size != sizeof(float)) continue;
    const float value = *static_cast<const float*>(o->value);
    if (o->key == rate) found.sampleRate = value;
    if (o->key == scale) found.scale = value;
  }
  return found;
}

template <typename T>
T* Feature(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
    if (std::strcmp(features[i]->URI, uri) == 0) return static_cast<T*>(features[i]->data);
  }
  return nullptr;
}

struct Instance {
  const bridge::Variant& variant;
  std::unique_ptr<ui::CurveWindow> window;
};

const bridge::Variant* VariantOf(const char* pluginUri) {
  for (const bridge::Variant& v : bridge::Variants) {
    if (pluginUri != nullptr && std::strcmp(v.uri, pluginUri) == 0) return &v;
  }
  return nullptr;
}

LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
  void* parent = Feature<void>(features, LV2_UI__parent);
  const bridge::Variant* variant = VariantOf(pluginUri);
  if (parent == nullptr || variant == nullptr) return nullptr;
  const HostOptions options = ReadOptions(features);
  const int32_t rate = options.sampleRate > 0
                           ? static_cast<int32_t>(std::lround(options.sampleRate))
                           : FallbackSampleRate;
  try {
    auto probe = std::make_shared<const ui::ResponseProbe>(
        std::string(bundlePath) + "/Brimvale-XF.so", rate);
    // Held until it is handed to the host, so that a window that cannot be made (no
    // display) takes it along.
    auto instance = std::make_unique<Instance>(Instance{*variant, nullptr});
    instance->window = std::make_unique<ui::CurveWindow>(
        reinterpret_cast<ui::XWindow>(parent), options.scale, std::move(probe),
        [variant, write, controller](uint32_t port, float value) {
          // A port the variant does not have (a range without CV inputs) stays as it is.
          const uint32_t index = bridge::IndexIn(*variant, static_cast<bridge::Port>(port));
          if (index != bridge::NoIndex) write(controller, index, sizeof value, 0, &value);
        });
    *widget = reinterpret_cast<LV2UI_Widget>(instance->window->window());
    if (auto* resize = Feature<LV2UI_Resize>(features, LV2_UI__resize)) {
      resize->ui_resize(resize->handle, instance->window->width(), instance->window->height());
    }
    return instance.release();
  } catch (const std::exception&) {
    // No module beside the UI, no display, or no memory: the host shows its own controls.
    return nullptr;
  }
}

void Cleanup(LV2UI_Handle handle) {
  delete static_cast<Instance*>(handle);
}

void PortEvent(LV2UI_Handle handle, uint32_t index, uint32_t size, uint32_t format,
               const void* buffer) {
  auto* instance = static_cast<Instance*>(handle);
  if (format != 0 || size != sizeof(float) || index >= bridge::PortCountIn(instance->variant))
    return;
  instance->window->SetControl(bridge::PortOf(instance->variant, index).port,
                               *static_cast<const float*>(buffer));
}

int Idle(LV2UI_Handle handle) {
  static_cast<Instance*>(handle)->window->Idle();
  return 0;
}

const void* ExtensionData(const char* uri) {
  static const LV2UI_Idle_Interface idle{Idle};
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idle;
  return nullptr;
}

const LV2UI_Descriptor descriptor{ui::UiUri, Instantiate, Cleanup, PortEvent, ExtensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &descriptor : nullptr;
}
