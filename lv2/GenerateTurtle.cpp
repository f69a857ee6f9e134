// Writes the LV2 bundle's manifest.ttl and brimvale-xf.ttl. Every port range and default
// is read from the module itself: defaults from a new instance, the bounds of the ranges
// by asking for more than they allow and reading back what the module kept, the orders by
// asking for each and collecting what was stored.
//
// usage: brimvale-xf-lv2-turtle MODULE.so BUNDLE_DIR BRIDGE_LIBRARY_NAME

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "BridgePorts.h"
#include "EffectHost.h"
#include "ModuleLibrary.h"
#include "UiDescription.h"
#include "Version.h"
#include "params/PropertyId.h"

namespace {

struct Bounds {
  double minimum, maximum;
};

double Get(ZelEffect* effect, int32_t id) {
  double value = 0.0;
  effect->GetProperty(id, &value);
  return value;
}

Bounds RangeBounds(ZelEffect* effect, int32_t rangeId) {
  double triple[3];
  effect->GetProperty(rangeId, triple);
  const double value = triple[2];
  double wide[3] = {-1e300, 1e300, value};
  effect->SetProperty(rangeId, wide, 0);
  return {wide[0], wide[1]};
}

Bounds UnitBounds(ZelEffect* effect, int32_t id) {
  double low = -1e300, high = 1e300;
  effect->SetProperty(id, &low, 0);
  const double minimum = Get(effect, id);
  effect->SetProperty(id, &high, 0);
  return {minimum, Get(effect, id)};
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  std::string s = text;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s MODULE.so BUNDLE_DIR BRIDGE_LIBRARY_NAME\n", argv[0]);
    return 2;
  }
  const hostkit::ModuleLibrary module(argv[1]);
  hostkit::EffectHost fresh(module);
  ZelEffect* effect = fresh.Load();
  effect->RegisterProperties();
  const double defaults[] = {Get(effect, PropCutoff), Get(effect, PropQ), Get(effect, PropGain),
                             Get(effect, PropMix), Get(effect, PropFeedback)};
  int32_t defaultOrder = 0;
  effect->GetProperty(PropOrder, &defaultOrder);
  double cutoffRange[3], qRange[3], gainRange[3];
  effect->GetProperty(PropCutoffRange, cutoffRange);
  effect->GetProperty(PropQRange, qRange);
  effect->GetProperty(PropGainRange, gainRange);

  hostkit::EffectHost probe(module);
  ZelEffect* p = probe.Load();
  const Bounds cutoff = RangeBounds(p, PropCutoffRange);
  const Bounds q = RangeBounds(p, PropQRange);
  const Bounds gain = RangeBounds(p, PropGainRange);
  const Bounds mix = UnitBounds(p, PropMix);
  const Bounds feedback = UnitBounds(p, PropFeedback);
  std::set<int32_t> orders;
  for (int32_t request = -2; request <= 12; ++request) {
    p->SetProperty(PropOrder, &request, 0);
    int32_t stored = 0;
    p->GetProperty(PropOrder, &stored);
    orders.insert(stored);
  }

  const std::string bundle = argv[2];
  std::ofstream manifest(bundle + "/manifest.ttl");
  manifest << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
              "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
           << "<" << bridge::PluginUri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << argv[3]
           << "> ;\n    rdfs:seeAlso <brimvale-xf.ttl> .\n";
  ui::WriteUiManifest(manifest);

  std::ofstream ttl(bundle + "/brimvale-xf.ttl");
  ttl << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
         "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
         "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
         "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
         "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
         "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
         "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n"
         "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
         "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
         "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";
  ttl << "<" << bridge::PluginUri << ">\n"
      << "    a lv2:Plugin, lv2:LowpassPlugin ;\n"
      << "    doap:name \"Brimvale-XF\" ;\n"
      << "    doap:license <urn:brimvale:license> ;\n"
      << "    doap:release [ doap:revision \"" << BRIMVALE_VERSION << "\" ] ;\n"
      << "    lv2:minorVersion 3 ;\n    lv2:microVersion 7 ;\n"
      << "    lv2:optionalFeature lv2:hardRTCapable, work:schedule, opts:options, urid:map ;\n"
      << "    lv2:extensionData work:interface ;\n"
      << "    opts:supportedOption bufsz:maxBlockLength ;\n";
  ui::WriteUiLink(ttl);
  ttl
      << "    lv2:port\n";
  int index = 0;
  bool first = true;
  const auto port = [&](const std::string& body) {
    ttl << (first ? "" : " ,\n") << "    [\n        lv2:index " << index++ << " ;\n"
        << body << "    ]";
    first = false;
  };
  const auto audio = [&](const char* direction, const char* symbol, const char* name) {
    port(std::string("        a lv2:") + direction +
         "Port, lv2:AudioPort ;\n        lv2:symbol \"" + symbol + "\" ;\n        lv2:name \"" +
         name + "\" ;\n");
  };
  const auto cv = [&](const char* symbol, const char* name) {
    port(std::string("        a lv2:InputPort, lv2:CVPort ;\n        lv2:symbol \"") + symbol +
         "\" ;\n        lv2:name \"" + name +
         "\" ;\n        lv2:portProperty lv2:connectionOptional ;\n"
         "        lv2:minimum -1.0 ;\n        lv2:maximum 1.0 ;\n        lv2:default 0.0 ;\n");
  };
  const auto control = [&](const char* symbol, const char* name, double value, Bounds bounds,
                           const std::string& extra) {
    port(std::string("        a lv2:InputPort, lv2:ControlPort ;\n        lv2:symbol \"") + symbol +
         "\" ;\n        lv2:name \"" + name + "\" ;\n        lv2:default " + Number(value) +
         " ;\n        lv2:minimum " + Number(bounds.minimum) + " ;\n        lv2:maximum " +
         Number(bounds.maximum) + " ;\n" + extra);
  };
  const std::string toggle = "        lv2:portProperty lv2:toggled ;\n";
  audio("Input", "in", "Input");
  audio("Output", "out", "Output");
  cv("cutoff_cv", "CutOff Osc");
  cv("q_cv", "Q Osc");
  cv("gain_cv", "Gain Osc");
  control("cutoff", "Cutoff", defaults[0], cutoff,
          "        units:unit units:hz ;\n        lv2:portProperty pprops:logarithmic ;\n");
  control("q", "Q", defaults[1], q, "");
  control("gain", "Gain", defaults[2], gain, "        units:unit units:db ;\n");
  std::string points = "        lv2:portProperty lv2:integer, lv2:enumeration ;\n";
  for (int32_t order : orders) {
    points += "        lv2:scalePoint [ rdfs:label \"" + std::to_string(order) + "\" ; rdf:value " +
              std::to_string(order) + " ] ;\n";
  }
  control("order", "Order", defaultOrder, {double(*orders.begin()), double(*orders.rbegin())},
          points);
  control("mix", "Mix", defaults[3], mix, "");
  control("feedback", "Feedback", defaults[4], feedback, "");
  control("mute", "Mute", 0, {0, 1}, toggle);
  control("enabled", "Enabled", 1, {0, 1}, toggle + "        lv2:designation lv2:enabled ;\n");
  control("cutoff_min", "Cutoff range minimum", cutoffRange[0], cutoff,
          "        units:unit units:hz ;\n");
  control("cutoff_max", "Cutoff range maximum", cutoffRange[1], cutoff,
          "        units:unit units:hz ;\n");
  control("q_min", "Q range minimum", qRange[0], q, "");
  control("q_max", "Q range maximum", qRange[1], q, "");
  control("gain_min", "Gain range minimum", gainRange[0], gain, "        units:unit units:db ;\n");
  control("gain_max", "Gain range maximum", gainRange[1], gain, "        units:unit units:db ;\n");
  control("cutoff_cv_on", "CutOff Osc on", 0, {0, 1}, toggle);
  control("q_cv_on", "Q Osc on", 0, {0, 1}, toggle);
  control("gain_cv_on", "Gain Osc on", 0, {0, 1}, toggle);
  ttl << " .\n";
  if (index != bridge::PortCount) {
    std::fprintf(stderr, "port list and BridgePorts.h disagree\n");
    return 1;
  }
  return 0;
}
