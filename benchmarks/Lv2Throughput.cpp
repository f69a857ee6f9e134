// Times LV2 plugins on the same harness, fed noise rather than the silence that lv2bench
// feeds (on silence Brimvale-XF skips its filter altogether, which says nothing about its
// speed). Every plugin runs with its default control values, its first audio input fed
// noise (with --all, every audio input: for stereo plugins), its other inputs silence.
//
// usage: brimvale-xf-lv2-throughput [-b BLOCK] [-n FRAMES] [--all] PLUGIN_URI...
//        (plugins are looked up in LV2_PATH)

#include <lilv/lilv.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Shared by the options main builds and by the plugins it loads, so a URI keeps one id for the
// whole run. Entries are not removed, which is what lets the map's size serve as the source of new
// ids.
std::map<std::string, LV2_URID> urids;

// Returns the known id, or hands out the map's size plus one: the first URI gets 1, the second 2.
// Ids start at 1 because LV2 reserves 0 for "no URID". The size is read before the insertion,
// which would otherwise shift it.
LV2_URID Map(LV2_URID_Map_Handle, const char* uri) {
  const auto found = urids.find(uri);
  if (found != urids.end()) return found->second;
  const auto id = static_cast<LV2_URID>(urids.size() + 1);
  urids[uri] = id;
  return id;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t block = 512, frames = 48000 * 20;
  bool all = false;
  std::vector<std::string> uris;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-b") == 0 && i + 1 < argc) {
      block = static_cast<uint32_t>(std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--all") == 0) {
      all = true;
    } else if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
      frames = static_cast<uint32_t>(std::atoi(argv[++i]));
    } else {
      uris.push_back(argv[i]);
    }
  }
  // A block of 0 would keep the timing loop from advancing and divide by zero in the rate.
  if (uris.empty() || block == 0) {
    std::fprintf(stderr, "usage: %s [-b BLOCK] [-n FRAMES] [--all] PLUGIN_URI...\n", argv[0]);
    return 2;
  }
  LilvWorld* world = lilv_world_new();
  lilv_world_load_all(world);
  LV2_URID_Map map{nullptr, Map};
  int32_t maxBlock = static_cast<int32_t>(block);
  // Holds a pointer to maxBlock, not its value, so maxBlock has to outlive the instances. The
  // zeroed last entry ends the array, as the null pointer ends the feature list.
  const LV2_Options_Option options[] = {
      {LV2_OPTIONS_INSTANCE, 0, Map(nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
       Map(nullptr, "http://lv2plug.in/ns/ext/atom#Int"), &maxBlock},
      {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
  const LV2_Feature mapFeature{LV2_URID__map, &map};
  const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
  const LV2_Feature boundedBlocks{LV2_BUF_SIZE__boundedBlockLength, nullptr};
  const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &boundedBlocks, nullptr};

  std::vector<float> noise(frames);
  // The seed must not be zero, since xorshift would then stay at zero for good.
  uint64_t state = 88172645463325252ull;
  for (float& x : noise) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The top 53 bits divided by 2^52 lie in [0, 2), so the sample lies in [-0.5, 0.5); a shifted
    // value of 2^52 gives exactly 0.
    x = static_cast<float>(0.5 * (static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0));
  }
  LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
  LilvNode* control = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
  LilvNode* input = lilv_new_uri(world, LILV_URI_INPUT_PORT);
  std::printf("%-45s %12s\n", "plugin", "samples/s");
  for (const std::string& uri : uris) {
    LilvNode* node = lilv_new_uri(world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
    lilv_node_free(node);
    if (plugin == nullptr) {
      std::fprintf(stderr, "%s: not found\n", uri.c_str());
      continue;
    }
    LilvInstance* instance = lilv_plugin_instantiate(plugin, 48000, features);
    if (instance == nullptr) {
      std::fprintf(stderr, "%s: did not instantiate\n", uri.c_str());
      continue;
    }
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimum(ports), maximum(ports), defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    std::vector<float> controls(ports, 0.0f);
    // Ports keep raw addresses into these vectors, and so does the list of fed buffers, so neither
    // this nor the controls may be resized while the instance lives.
    std::vector<std::vector<float>> buffers(ports, std::vector<float>(block, 0.0f));
    bool haveIn = false, haveOut = false;
    std::vector<std::vector<float>*> fed;
    for (uint32_t p = 0; p < ports; ++p) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
      if (lilv_port_is_a(plugin, port, control)) {
        // lilv reports NaN for a port that declares no default.
        controls[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
        lilv_instance_connect_port(instance, p, &controls[p]);
      } else {
        lilv_instance_connect_port(instance, p, buffers[p].data());
        if (lilv_port_is_a(plugin, port, audio)) {
          // Without --all, a second audio input fails this test and the next one too, so its
          // buffer stays silent.
          if (lilv_port_is_a(plugin, port, input) && (!haveIn || all)) {
            haveIn = true;
            fed.push_back(&buffers[p]);
          } else if (!lilv_port_is_a(plugin, port, input)) {
            haveOut = true;
          }
        }
      }
    }
    if (!haveIn || !haveOut) {
      std::fprintf(stderr, "%s: no audio input and output\n", uri.c_str());
      lilv_instance_free(instance);
      continue;
    }
    lilv_instance_activate(instance);
    double best = 0.0;
    // The passes run on one activated instance, so its state carries over; the fastest counts,
    // which drops passes slowed by other load.
    for (int repetition = 0; repetition < 3; ++repetition) {
      const auto start = std::chrono::steady_clock::now();
      // Runs whole blocks only: 960000 frames in blocks of 1024 make 937 runs, and the last 512
      // frames are left out.
      for (uint32_t done = 0; done + block <= frames; done += block) {
        for (std::vector<float>* in : fed) {
          std::memcpy(in->data(), noise.data() + done, block * sizeof(float));
        }
        lilv_instance_run(instance, block);
      }
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // The integer division comes first, so only frames really run are counted. The copying of
      // the input is within the measured time, and a frame counts once however many inputs are
      // fed.
      best = std::max(best, (frames / block * block) / seconds);
    }
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    std::printf("%-45s %10.1f M\n", uri.c_str(), best / 1e6);
  }
  lilv_node_free(audio);
  lilv_node_free(control);
  lilv_node_free(input);
  lilv_world_free(world);
  return 0;
}
