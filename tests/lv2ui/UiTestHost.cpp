// The tests' own host for the plugin's window, apart from jalv and suil: it finds the
// window's X11 UI through lilv in the built bundle, embeds it in a top-level window of its
// own, sends it every control port's value, resizes it with its window, calls its idle
// function, and prints every value the window writes as "symbol = value", sending it back
// to the window as a host does.
//
// usage: brimvale-xf-ui-test-host [--plugin URI] [--scale S] [--rate R] [--seconds N]
//                                 [--close-first] [symbol=value ...]
// The plugin is the mono one unless --plugin names another.
// Without --scale the host gives no scale factor, and the window takes the display's. With
// --close-first the host destroys its own window, and with it the embedded one, then sends
// a control change and calls idle a few times before it cleans the UI up, as a host that
// closes its plugin window may; it says "closed" once it has come through.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile std::sig_atomic_t stopping = 0;

struct Host {
  std::map<std::string, LV2_URID> urids;
  std::vector<std::string> symbols;  // by port index; empty for ports that are not controls
  const LV2UI_Descriptor* descriptor = nullptr;
  LV2UI_Handle handle = nullptr;
  Display* display = nullptr;
  Window window = 0, child = 0;
};

LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri) {
  auto& urids = static_cast<Host*>(handle)->urids;
  return urids.emplace(uri, static_cast<LV2_URID>(urids.size() + 1)).first->second;
}

void Write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
           const void* buffer) {
  auto* host = static_cast<Host*>(const_cast<void*>(controller));
  if (protocol != 0 || size != sizeof(float) || port >= host->symbols.size()) return;
  std::printf("%s = %.6g\n", host->symbols[port].c_str(), *static_cast<const float*>(buffer));
  std::fflush(stdout);
  host->descriptor->port_event(host->handle, port, size, 0, buffer);
}

int Resize(LV2UI_Feature_Handle handle, int width, int height) {
  auto* host = static_cast<Host*>(handle);
  XResizeWindow(host->display, host->window, width, height);
  return 0;
}

int Fail(const char* what) {
  std::fprintf(stderr, "brimvale-xf-ui-test-host: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  float scale = 0.0f, rate = 48000.0f;
  double seconds = 60;
  bool closeFirst = false;
  std::string uri = BRIMVALE_LV2_URI;
  std::map<std::string, float> settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--scale" && i + 1 < argc) {
      scale = std::strtof(argv[++i], nullptr);
    } else if (arg == "--rate" && i + 1 < argc) {
      rate = std::strtof(argv[++i], nullptr);
    } else if (arg == "--plugin" && i + 1 < argc) {
      uri = argv[++i];
    } else if (arg == "--close-first") {
      closeFirst = true;
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::strtod(argv[++i], nullptr);
    } else if (const auto equals = arg.find('='); equals != std::string::npos) {
      settings[arg.substr(0, equals)] = std::strtof(arg.c_str() + equals + 1, nullptr);
    } else {
      return Fail(
          "usage: [--plugin URI] [--scale S] [--rate R] [--seconds N] [--close-first] "
          "[symbol=value ...]");
    }
  }
  std::signal(SIGTERM, [](int) { stopping = 1; });
  std::signal(SIGINT, [](int) { stopping = 1; });

  Host host;
  LilvWorld* world = lilv_world_new();
  lilv_world_load_all(world);
  LilvNode* pluginUri = lilv_new_uri(world, uri.c_str());
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
  if (plugin == nullptr) return Fail("the plugin is not on LV2_PATH");
  LilvNode* x11Type = lilv_new_uri(world, LV2_UI__X11UI);
  const LilvUI* found = nullptr;
  LilvUIs* uis = lilv_plugin_get_uis(plugin);
  LILV_FOREACH(uis, i, uis) {
    if (lilv_ui_is_a(lilv_uis_get(uis, i), x11Type)) found = lilv_uis_get(uis, i);
  }
  if (found == nullptr) return Fail("the plugin has no X11 UI");
  char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(found)), nullptr);
  char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(found)), nullptr);
  void* library = dlopen(binary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return Fail(dlerror());
  const auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
  const std::string uiUri = lilv_node_as_uri(lilv_ui_get_uri(found));
  for (uint32_t i = 0; entry != nullptr && entry(i) != nullptr; ++i) {
    if (uiUri == entry(i)->URI) host.descriptor = entry(i);
  }
  if (host.descriptor == nullptr) return Fail("the UI binary does not have the UI");

  // Control inputs: their symbols and the values the window hears first.
  LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
  LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
  const uint32_t ports = lilv_plugin_get_num_ports(plugin);
  std::vector<float> defaults(ports, 0.0f);
  lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
  host.symbols.resize(ports);
  for (uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    if (!lilv_port_is_a(plugin, port, controlClass) || !lilv_port_is_a(plugin, port, inputClass))
      continue;
    host.symbols[i] = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
    if (auto it = settings.find(host.symbols[i]); it != settings.end()) defaults[i] = it->second;
  }

  host.display = XOpenDisplay(nullptr);
  if (host.display == nullptr) return Fail("cannot open the X display");
  host.window =
      XCreateSimpleWindow(host.display, DefaultRootWindow(host.display), 0, 0, 300, 200, 0, 0, 0);
  XStoreName(host.display, host.window, "brimvale-xf-ui-test-host");
  XSelectInput(host.display, host.window, StructureNotifyMask);
  XMapWindow(host.display, host.window);
  XSync(host.display, False);

  LV2_URID_Map map{&host, Map};
  const LV2_URID floatType = Map(&host, "http://lv2plug.in/ns/ext/atom#Float");
  std::vector<LV2_Options_Option> options = {{LV2_OPTIONS_INSTANCE, 0,
                                              Map(&host, LV2_PARAMETERS__sampleRate), sizeof(float),
                                              floatType, &rate}};
  if (scale > 0) {
    options.push_back({LV2_OPTIONS_INSTANCE, 0, Map(&host, LV2_UI__scaleFactor), sizeof(float),
                       floatType, &scale});
  }
  options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
  LV2UI_Resize resize{&host, Resize};
  const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(host.window)};
  const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
  const LV2_Feature mapFeature{LV2_URID__map, &map};
  const LV2_Feature optionsFeature{LV2_OPTIONS__options, options.data()};
  const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
  const LV2_Feature* features[] = {&parentFeature,  &resizeFeature, &mapFeature,
                                   &optionsFeature, &idleFeature,   nullptr};
  LV2UI_Widget widget = nullptr;
  host.handle = host.descriptor->instantiate(host.descriptor, uri.c_str(), bundle, Write, &host,
                                             &widget, features);
  if (host.handle == nullptr) return Fail("the UI did not instantiate");
  host.child = reinterpret_cast<Window>(widget);
  const auto* idle = static_cast<const LV2UI_Idle_Interface*>(
      host.descriptor->extension_data(LV2_UI__idleInterface));
  if (idle == nullptr) return Fail("the UI has no idle interface");
  for (uint32_t i = 0; i < ports; ++i) {
    if (!host.symbols[i].empty())
      host.descriptor->port_event(host.handle, i, sizeof(float), 0, &defaults[i]);
  }
  std::printf("ready\n");
  std::fflush(stdout);

  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!stopping && std::chrono::steady_clock::now() < end) {
    while (XPending(host.display) > 0) {
      XEvent event;
      XNextEvent(host.display, &event);
      // The window fills the host's window, whatever size that is given.
      if (event.type == ConfigureNotify && event.xconfigure.window == host.window) {
        XResizeWindow(host.display, host.child, event.xconfigure.width, event.xconfigure.height);
        XFlush(host.display);
      }
    }
    if (idle->idle(host.handle) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  if (closeFirst) {
    XDestroyWindow(host.display, host.window);
    XSync(host.display, False);
    for (uint32_t i = 0; i < ports; ++i) {
      if (host.symbols[i] != "cutoff") continue;
      const float cutoff = defaults[i] * 2;
      host.descriptor->port_event(host.handle, i, sizeof(float), 0, &cutoff);
    }
    for (int i = 0; i < 10; ++i) {
      idle->idle(host.handle);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }
  host.descriptor->cleanup(host.handle);
  if (!closeFirst) XDestroyWindow(host.display, host.window);
  XCloseDisplay(host.display);
  dlclose(library);
  lilv_free(binary);
  lilv_free(bundle);
  lilv_node_free(controlClass);
  lilv_node_free(inputClass);
  lilv_uis_free(uis);
  lilv_node_free(x11Type);
  lilv_node_free(pluginUri);
  lilv_world_free(world);
  std::printf("closed\n");
  return 0;
}
