// The LV2 bridge through lilv: its description against the module, its output against the
// module driven directly, order changes through the worker, CV modulation, and every
// block length.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

#include "DirectModule.h"
#include "Glide.h"
#include "GlidePins.h"
#include "Lv2Host.h"
#include "PortTable.h"
#include "SignalRig.h"

namespace {

using brimvale_test::Noise;

TEST(Lv2Bridge, DescribesThePortsWithTheModulesRangesAndDefaults) {
  Lv2Host host;
  const LilvPlugin* plugin = host.plugin();
  LilvNode* name = lilv_plugin_get_name(plugin);
  EXPECT_STREQ("Brimvale-XF CV", lilv_node_as_string(name));
  lilv_node_free(name);
  const uint32_t ports = lilv_plugin_get_num_ports(plugin);
  std::vector<float> minimum(ports), maximum(ports), defaults(ports);
  lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
  const struct {
    const char* symbol;
    float minimum, maximum, value;
  } expected[] = {{"cutoff", 10, 20000, 440},
                  {"q", 1, 20, 1.5},
                  {"gain", -48, 48, 0},
                  {"order", 2, 10, 4},
                  {"mix", 0, 1, 0},
                  {"feedback", 0, 1, 0},
                  {"cutoff_min", 10, 20000, 10},
                  {"cutoff_max", 10, 20000, 20000},
                  {"q_min", 1, 20, 1},
                  {"q_max", 1, 20, 20},
                  {"gain_min", -48, 48, -48},
                  {"gain_max", -48, 48, 48},
                  {"enabled", 0, 1, 1},
                  {"cutoff_cv_on", 0, 1, 0}};
  for (const auto& e : expected) {
    const uint32_t i = host.PortIndex(e.symbol);
    EXPECT_EQ(e.minimum, minimum[i]) << e.symbol;
    EXPECT_EQ(e.maximum, maximum[i]) << e.symbol;
    EXPECT_EQ(e.value, defaults[i]) << e.symbol;
  }
  LilvNode* enabled = lilv_new_uri(host.world(), LV2_CORE__enabled);
  LilvNode* inputClass = lilv_new_uri(host.world(), LILV_URI_INPUT_PORT);
  const LilvPort* port = lilv_plugin_get_port_by_designation(plugin, inputClass, enabled);
  ASSERT_NE(nullptr, port);
  EXPECT_EQ(host.PortIndex("enabled"), lilv_port_get_index(plugin, port));
  lilv_node_free(inputClass);
  lilv_node_free(enabled);
}

// The bridge indexes its buffers by the port table; the description must put each entry
// at the same index, with its kind, unit and properties, and say what it does.
TEST(Lv2Bridge, DescribesEveryPortAsThePortTableSays) {
  Lv2Host host;
  const LilvPlugin* plugin = host.plugin();
  LilvWorld* world = host.world();
  ASSERT_EQ(uint32_t(bridge::PortCount), lilv_plugin_get_num_ports(plugin));
  const auto uri = [&](const char* text) { return lilv_new_uri(world, text); };
  LilvNode* comment = uri("http://www.w3.org/2000/01/rdf-schema#comment");
  LilvNode* unit = uri("http://lv2plug.in/ns/extensions/units#unit");
  LilvNode* logarithmic = uri("http://lv2plug.in/ns/ext/port-props#logarithmic");
  LilvNode* notAutomatic = uri("http://lv2plug.in/ns/ext/port-props#notAutomatic");
  LilvNode* toggled = uri(LV2_CORE__toggled);
  LilvNode* classes[] = {uri(LV2_CORE__AudioPort), uri(LV2_CORE__AudioPort), uri(LV2_CORE__CVPort),
                         uri(LV2_CORE__ControlPort)};
  for (const bridge::PortInfo& p : bridge::PortTable) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p.index);
    ASSERT_NE(nullptr, port);
    EXPECT_STREQ(p.symbol, lilv_node_as_string(lilv_port_get_symbol(plugin, port)));
    EXPECT_TRUE(lilv_port_is_a(plugin, port, classes[int(p.kind)])) << p.symbol;
    LilvNodes* comments = lilv_port_get_value(plugin, port, comment);
    EXPECT_EQ(1u, lilv_nodes_size(comments)) << p.symbol;
    lilv_nodes_free(comments);
    LilvNodes* units = lilv_port_get_value(plugin, port, unit);
    EXPECT_EQ(p.unit != bridge::Unit::None, lilv_nodes_size(units) == 1) << p.symbol;
    lilv_nodes_free(units);
    const auto has = [&](LilvNode* property) {
      return lilv_port_has_property(plugin, port, property);
    };
    EXPECT_EQ((p.properties & bridge::PropLogarithmic) != 0, has(logarithmic)) << p.symbol;
    EXPECT_EQ((p.properties & bridge::PropNotAutomatic) != 0, has(notAutomatic)) << p.symbol;
    EXPECT_EQ((p.properties & bridge::PropToggled) != 0, has(toggled)) << p.symbol;
  }
  // Every plugin: the same table, the audio ports once per channel, and in those without
  // CV inputs no CV port and none of the ranges and switches that go with them.
  for (const bridge::Variant& v : bridge::Variants) {
    SCOPED_TRACE(v.uri);
    Lv2Host variantHost(4096, true, 48000, v.uri);
    const LilvPlugin* variant = variantHost.plugin();
    // Nodes of this host's world.
    const auto node = [&](const char* text) { return lilv_new_uri(variantHost.world(), text); };
    LilvNode* notOnGui = node("http://lv2plug.in/ns/ext/port-props#notOnGUI");
    LilvNode* kinds[] = {node(LV2_CORE__AudioPort), node(LV2_CORE__AudioPort),
                         node(LV2_CORE__CVPort), node(LV2_CORE__ControlPort)};
    ASSERT_EQ(bridge::PortCountIn(v), lilv_plugin_get_num_ports(variant));
    uint32_t described = 0;
    for (const bridge::PortInfo& p : bridge::PortTable) {
      const bool audio =
          p.kind == bridge::PortKind::AudioIn || p.kind == bridge::PortKind::AudioOut;
      const bool modulation = (p.properties & bridge::PropModulation) != 0;
      EXPECT_EQ(v.cv || !modulation, bridge::Has(v, p.index)) << p.symbol;
      if (!bridge::Has(v, p.index)) continue;
      for (uint32_t c = 0; c < (audio ? v.channels : 1u); ++c) {
        const std::string symbol =
            std::string(p.symbol) + (audio && v.channels > 1 ? bridge::ChannelSymbol[c] : "");
        const uint32_t index = bridge::IndexIn(v, p.index, c);
        const LilvPort* port = lilv_plugin_get_port_by_index(variant, index);
        ASSERT_NE(nullptr, port) << symbol;
        EXPECT_EQ(symbol, lilv_node_as_string(lilv_port_get_symbol(variant, port)));
        EXPECT_EQ(p.index, bridge::PortOf(v, index).port) << symbol;
        EXPECT_EQ(c, bridge::PortOf(v, index).channel) << symbol;
        EXPECT_TRUE(lilv_port_is_a(variant, port, kinds[int(p.kind)])) << symbol;
        EXPECT_EQ((p.properties & bridge::PropNotOnGui) != 0,
                  lilv_port_has_property(variant, port, notOnGui))
            << symbol;
        ++described;
      }
    }
    EXPECT_EQ(bridge::PortCountIn(v), described);
    if (!v.cv) {
      EXPECT_EQ(bridge::NoIndex, bridge::IndexIn(v, bridge::PortQCv));
    }
    lilv_node_free(notOnGui);
    for (LilvNode* kind : kinds) lilv_node_free(kind);
  }
  LilvNodes* pluginComment = lilv_plugin_get_value(plugin, comment);
  EXPECT_EQ(1u, lilv_nodes_size(pluginComment));
  lilv_nodes_free(pluginComment);
  for (LilvNode* node : {comment, unit, logarithmic, notAutomatic, toggled}) lilv_node_free(node);
  for (LilvNode* node : classes) lilv_node_free(node);
}

// The bridge against the module driven directly: to the bit, but for the last bit or two
// once a range has narrowed under a glide. The bridge hands the module chunks of 256
// samples, lets a pin go and sends the setting again at the end of the chunk in which its
// glide arrives; this test does both at the end of its block. (Where no range changes, the
// two agree to the bit, through the glides as well.)
void ExpectSame(float expected, float actual, int block) {
  if (expected == actual) return;
  ASSERT_NEAR(expected, actual, 2e-7 + 4e-7 * std::fabs(expected)) << "block " << block;
}

// Through setting changes the output is the module's: a change of cutoff or Q
// glides (Glide.h) through the module's control pins, exactly as the module designs the
// filter for every sample of them, and once a glide has arrived the setting is in force as
// it is. An order change starts a new instance beside the old one: for 10 ms the old one
// alone is heard, over the next 10 ms the two cross-fade, and from then on the output is
// the new instance's to the bit.
TEST(Lv2Bridge, FiltersLikeTheModuleItselfThroughSettingsAndOrderChanges) {
  Lv2Host host;
  DirectModule direct, fresh;
  // The ranges the bridge gives the module: its ports' defaults.
  for (DirectModule* module : {&direct, &fresh}) {
    module->SetRange(7, -48, 48);
    module->SetRange(8, 10, 20000);
    module->SetRange(9, 1, 20);
  }
  host.Activate();
  // The settings as the bridge holds them, for the glides.
  bridge::Settings settings{};
  for (const bridge::PortInfo& p : bridge::PortTable) {
    if (p.kind == bridge::PortKind::Control) settings.value[p.index] = host.Get(p.symbol);
  }
  bridge::Glide glides[3];
  for (int i = 0; i < 3; ++i) {
    glides[i].SetTime(0.003, 48000);
    double target = 0;
    ASSERT_TRUE(bridge::GlideTarget(settings, i, target));
    glides[i].Jump(target);
  }
  const auto set = [&](const char* symbol, bridge::Port port, float value) {
    host.Set(symbol, value);
    settings.value[port] = value;
  };
  const int32_t blocks[] = {512, 1, 300, 4096, 17, 512, 999, 64, 700, 33, 512, 300, 4096, 4096};
  constexpr int OrderBlock = 7;  // the first block the worker's new instance runs in
  fresh.SetOrder(8);
  fresh.Set(3, 1500);
  fresh.Set(4, 3);
  fresh.SetRange(8, 10, 1000);
  std::size_t sinceOrder = 0, glided = 0;
  bool landing[3] = {};
  for (int b = 0; b < int(std::size(blocks)); ++b) {
    if (b == 2) {
      set("cutoff", bridge::PortCutoff, 1500);
      set("q", bridge::PortQ, 3);
      direct.Set(3, 1500);
      direct.Set(4, 3);
    }
    if (b == 4) {
      set("cutoff_max", bridge::PortCutoffMax, 1000);
      direct.SetRange(8, 10, 1000);
      direct.Set(3, 1500);  // sent again after its range, and held within it
    }
    if (b == OrderBlock - 1) host.Set("order", 8);  // made by the worker after this block
    // A glide that arrived in the last block: its setting in force again, sent after the
    // block's own changes, as the bridge sends it with them.
    for (int i = 0; i < 3; ++i) {
      if (!landing[i]) continue;
      for (DirectModule* module : {&direct, &fresh}) {
        module->Set(int32_t(i + 3), settings.value[bridge::ModulatedPort[i]]);
      }
      landing[i] = false;
    }
    const std::size_t n = std::size_t(blocks[b]);
    std::vector<float> pinSamples[3];
    const float* pins[3] = {};
    for (int i = 0; i < 3; ++i) {
      double target = 0;
      ASSERT_TRUE(bridge::GlideTarget(settings, i, target));
      glides[i].Toward(target);
      if (!glides[i].Moving()) continue;
      for (std::size_t k = 0; k < n; ++k) {
        pinSamples[i].push_back(float(bridge::PinSample(settings, i, glides[i].Next())));
      }
      pins[i] = pinSamples[i].data();
      landing[i] = !glides[i].Moving();
      glided += n;
    }
    const std::vector<float> input = Floats(Noise(n, 0.5, b + 1));
    const std::vector<float> out = host.Run(input), old = direct.RunPins(input, pins);
    if (b < OrderBlock) {
      for (std::size_t i = 0; i < n; ++i) ExpectSame(old[i], out[i], b);
      continue;
    }
    const std::vector<float> now = fresh.RunPins(input, pins);
    for (std::size_t i = 0; i < out.size(); ++i, ++sinceOrder) {
      if (sinceOrder < 480) {
        ExpectSame(old[i], out[i], b);
      } else if (sinceOrder >= 960) {
        ExpectSame(now[i], out[i], b);
      }
    }
  }
  EXPECT_GT(sinceOrder, 1500u);
  // Both changes glided, and the glides ended within the blocks.
  EXPECT_GT(glided, 2000u);
  for (const bridge::Glide& g : glides) EXPECT_FALSE(g.Moving());
}

// A host whose queue for the worker's answers is full loses the answer that carries the new
// order's instances; the bridge asks again, and the change still happens.
TEST(Lv2Bridge, AnOrderChangeWhoseAnswerIsLostIsAskedAgain) {
  Lv2Host lost, reference;
  reference.Set("order", 8);
  lost.Activate();
  reference.Activate();
  lost.RefuseAnswers(1);
  lost.Set("order", 8);
  for (int b = 0; b < 40; ++b) {
    const std::vector<float> input = Floats(Noise(256, 0.5, b + 1));
    const std::vector<float> out = lost.Run(input), expected = reference.Run(input);
    // Past the lost answer, the second job and the cross-fade, both filters have long
    // forgotten where they started.
    if (b < 30) continue;
    for (std::size_t i = 0; i < out.size(); ++i) {
      ASSERT_NEAR(expected[i], out[i], 1e-5) << "block " << b << ", sample " << i;
    }
  }
}

TEST(Lv2Bridge, CvPortsMoveTheCutoffOnlyWhenEnabled) {
  const std::vector<float> input = Floats(Noise(8192, 0.5, 3));
  const auto energy = [](const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return sum;
  };
  std::vector<float> cv(8192);
  for (std::size_t i = 0; i < cv.size(); ++i) cv[i] = i < 4096 ? -1.0f : 1.0f;
  for (bool enabled : {true, false}) {
    Lv2Host host(8192);
    host.ConnectCv("cutoff_cv", cv.data());
    host.Set("cutoff_cv_on", enabled ? 1.0f : 0.0f);
    host.Activate();
    const auto out = host.Run(input);
    const double low = energy(out, 2048, 4096), high = energy(out, 6144, 8192);
    if (enabled) {
      EXPECT_GT(high, 20 * low) << "80 Hz against 8000 Hz";
    } else {
      EXPECT_NEAR(1.0, high / low, 0.3) << "440 Hz in both halves";
    }
  }
}

TEST(Lv2Bridge, EveryBlockLengthGivesFiniteOutput) {
  for (uint32_t maxBlock : {8192u, 0u}) {
    Lv2Host host(maxBlock, false);
    host.Set("q", 5);
    host.Activate();
    for (int32_t n : {1, 2, 3, 7, 16, 17, 64, 511, 512, 513, 1000, 4095, 4096, 4097, 8191, 8192}) {
      const auto out = host.Run(Floats(Noise(n, 0.9, n)));
      for (float x : out) ASSERT_TRUE(std::isfinite(x)) << n << " samples";
    }
    EXPECT_TRUE(host.Run({}).empty());
  }
}

}  // namespace
