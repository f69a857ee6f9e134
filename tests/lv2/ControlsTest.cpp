// The controls a DAW shows: live over the travel their ports declare, a value clamped by
// its range taking effect once the range widens, order changes on hosts without a worker,
// and the bundle's presets.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DirectModule.h"
#include "Lv2Host.h"

namespace {

constexpr std::size_t Block = 256;

double Rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(to - from));
}

std::vector<float> RunWith(const char* symbol, float value, const std::vector<float>& input) {
  Lv2Host host(Block);
  host.Set(symbol, value);
  host.Activate();
  return host.Process(input, Block);
}

void PresetsLoadAndFilter(const char* plugin);

// With the default ranges every value port is live up to the ends its port declares.
TEST(Lv2Controls, EveryValueIsLiveOverItsWholeTravel) {
  const auto noise = Floats(brimvale_test::Noise(24000, 0.01, 5));
  const double gain24 = Rms(RunWith("gain", 24, noise), 4000, 24000);
  const double gain48 = Rms(RunWith("gain", 48, noise), 4000, 24000);
  const double gain0 = Rms(RunWith("gain", 0, noise), 4000, 24000);
  EXPECT_NEAR(24.0, 20 * std::log10(gain24 / gain0), 0.01);
  EXPECT_NEAR(48.0, 20 * std::log10(gain48 / gain0), 0.01);
  const struct {
    const char* symbol;
    float a, b;
  } pairs[] = {{"q", 10, 20}, {"q", 5, 10}, {"cutoff", 15000, 20000}, {"cutoff", 10, 40}};
  for (const auto& p : pairs) {
    EXPECT_NE(RunWith(p.symbol, p.a, noise), RunWith(p.symbol, p.b, noise))
        << p.symbol << " " << p.a << " and " << p.b;
  }
}

// The cutoff fully open passes sound at every rate: a 1 kHz sine comes out at its level
// (the module alone would be silent at or above half the rate), and at 44.1 kHz 15 kHz and
// 20 kHz sound. The CV plugin's range sweeps no higher either.
TEST(Lv2Controls, TheCutoffFullyOpenPassesSoundAtEveryRate) {
  const struct {
    double rate;
    float cutoff;
  } cases[] = {{22050, 20000}, {32000, 20000}, {44100, 20000}, {44100, 15000},
               {48000, 20000}, {96000, 20000}, {8000, 5000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cutoff << " Hz at " << c.rate << " Hz");
    const std::size_t n = std::size_t(c.rate / 2) / Block * Block;
    std::vector<float> sine(n);
    for (std::size_t i = 0; i < n; ++i)
      sine[i] = float(0.5 * std::sin(2 * M_PI * 1000 * double(i) / c.rate));
    for (const char* uri : {"urn:brimvale:xf:filter", "urn:brimvale:xf:lowpass"}) {
      SCOPED_TRACE(uri);
      Lv2Host host(Block, true, c.rate, uri);
      host.Set("cutoff", c.cutoff);
      host.Set("order", 10);
      host.Activate();
      const std::vector<float> out = host.Process(sine, Block);
      EXPECT_NEAR(20 * std::log10(Rms(sine, n / 2, n)), 20 * std::log10(Rms(out, n / 2, n)), 0.5);
    }
    // Full CV up the range's top.
    Lv2Host cv(Block, true, c.rate, "urn:brimvale:xf:lowpass");
    std::vector<float> up(Block, 1.0f);
    cv.Set("order", 10);
    cv.Set("cutoff_cv_on", 1);
    cv.Set("cutoff_max", c.cutoff);
    cv.ConnectCv("cutoff_cv", up.data());
    cv.Activate();
    const std::vector<float> out = cv.Process(sine, Block);
    EXPECT_NEAR(20 * std::log10(Rms(sine, n / 2, n)), 20 * std::log10(Rms(out, n / 2, n)), 0.5);
  }
}

TEST(Lv2Controls, AValueClampedByItsRangeTakesEffectWhenTheRangeWidens) {
  const auto noise = Floats(brimvale_test::Noise(48000, 0.5, 6));
  Lv2Host narrowed(Block), wide(Block);
  narrowed.Set("cutoff_max", 8000);
  for (Lv2Host* host : {&narrowed, &wide}) {
    host->Set("cutoff", 15000);
    host->Activate();
  }
  const std::vector<float> out = narrowed.Process(noise, Block, {{24000, "cutoff_max", 20000}});
  const std::vector<float> reference = wide.Process(noise, Block);
  EXPECT_NE(std::vector<float>(reference.begin(), reference.begin() + 24000),
            std::vector<float>(out.begin(), out.begin() + 24000));
  for (std::size_t i = 30000; i < out.size(); ++i) ASSERT_NEAR(reference[i], out[i], 1e-6) << i;
}

// Without a worker every other order is prepared at activation: a change before anything
// was heard (a host that sets its ports after activating) is taken at once, and later
// changes are cross-faded, also back to an order already left (whose instance the change
// left behind, cleared), as often as the user likes.
TEST(Lv2Controls, WithoutAWorkerEveryOrderChangeIsTakenAtOnce) {
  const auto noise = Floats(brimvale_test::Noise(8192, 0.5, 8));
  Lv2Host host(Block, false), four(Block, false), eight(Block, false);
  ASSERT_EQ(1u, host.Messages().size());
  EXPECT_NE(std::string::npos, host.Messages()[0].find("no worker"));
  eight.Set("order", 8);
  for (Lv2Host* h : {&host, &four, &eight}) h->Activate();
  // Set after activation, before the first block.
  EXPECT_EQ(eight.Process(noise, Block), host.Process(noise, Block, {{0, "order", 8}}));
  four.Process(noise, Block);
  // Back and forth: each change cross-faded within 20 ms, then the filter of that order
  // (the one taken back started from rest, so it joins the uninterrupted one soon after).
  for (float order : {4.0f, 8.0f, 4.0f, 8.0f}) {
    Lv2Host& reference = order == 4 ? four : eight;
    (order == 4 ? eight : four).Process(noise, Block);
    const std::vector<float> out = host.Process(noise, Block, {{0, "order", order}});
    const std::vector<float> expected = reference.Process(noise, Block);
    for (std::size_t i = 4096; i < out.size(); ++i) {
      ASSERT_NEAR(expected[i], out[i], 1e-5) << "order " << order << ", sample " << i;
    }
  }
  EXPECT_EQ(1u, host.Messages().size());
}

// A prepared order kept from one activation to the next takes the settings changed between.
TEST(Lv2Controls, WithoutAWorkerAPreparedOrderKeepsUpWithSettingsAcrossActivations) {
  const auto noise = Floats(brimvale_test::Noise(8192, 0.5, 8));
  Lv2Host host(Block, false), six(Block, false);
  six.Set("order", 6);
  six.Set("cutoff", 500);
  host.Activate();
  host.Process(noise, Block);
  host.Deactivate();
  host.Set("cutoff", 500);
  host.Activate();
  six.Activate();
  EXPECT_EQ(six.Process(noise, Block), host.Process(noise, Block, {{0, "order", 6}}));
}

TEST(Lv2Controls, EveryPresetLoadsAndFilters) {
  for (const char* uri : {BRIMVALE_LV2_URI, "urn:brimvale:xf:lowpass-stereo"}) {
    SCOPED_TRACE(uri);
    PresetsLoadAndFilter(uri);
  }
}

void PresetsLoadAndFilter(const char* plugin) {
  Lv2Host host(Block, true, 48000, plugin);
  LilvNode* presetClass = lilv_new_uri(host.world(), "http://lv2plug.in/ns/ext/presets#Preset");
  LilvNodes* presets = lilv_plugin_get_related(host.plugin(), presetClass);
  EXPECT_EQ(5u, lilv_nodes_size(presets));
  const auto noise = Floats(brimvale_test::Noise(4096, 0.5, 9));
  host.Set("enabled", 0.5f);
  host.Activate();
  LILV_FOREACH(nodes, i, presets) {
    const char* uri = lilv_node_as_uri(lilv_nodes_get(presets, i));
    EXPECT_EQ(16, host.ApplyPreset(uri)) << uri;  // every control port but enabled
    EXPECT_EQ(0.5f, host.Get("enabled")) << uri;
    const std::vector<float> out = host.Process(noise, Block);
    double peak = 0;
    for (float x : out) peak = std::max(peak, double(std::fabs(x)));
    EXPECT_GT(peak, 0.01) << uri;
    EXPECT_LE(peak, 16.0) << uri;
  }
  EXPECT_EQ(10.0f, (host.ApplyPreset("urn:brimvale:xf:lowpass:preset:steep"), host.Get("order")));
  lilv_nodes_free(presets);
  lilv_node_free(presetClass);
}

}  // namespace
