// Writes the LV2 bundle's manifest.ttl, brimvale-xf.ttl and presets.ttl. The ports come
// from PortTable, in its order; every range and default from what the module itself
// reports (ModuleFacts).
//
// usage: brimvale-xf-lv2-turtle MODULE.so BUNDLE_DIR BRIDGE_LIBRARY_NAME

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "EffectHost.h"
#include "ModuleFacts.h"
#include "ModuleLibrary.h"
#include "NumberText.h"
#include "PortTable.h"
#include "Presets.h"
#include "UiDescription.h"
#include "Version.h"

namespace {

using namespace bridge;

// Nine significant digits: enough for every bound and default the module reports.
std::string Number(double value) {
  return hostkit::RealNumberText(value, 9);
}

// Wraps text as a Turtle string, putting a backslash before each quote and backslash: 5" becomes
// "5\"". Line breaks go through as they are, which this short-quoted form does not allow, so texts
// must be non-null and on one line.
std::string Quoted(const char* text) {
  std::string s = "\"";
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '"' || *c == '\\') s += '\\';
    s += *c;
  }
  return s + "\"";
}

// Unit::None gives null, which tells PortDescription() to leave the units:unit line out
// altogether.
const char* UnitName(Unit unit) {
  switch (unit) {
    case Unit::Hz:
      return "units:hz";
    case Unit::Db:
      return "units:db";
    case Unit::Coef:
      return "units:coef";
    case Unit::None:
      break;
  }
  return nullptr;
}

const char* KindClasses(PortKind kind) {
  switch (kind) {
    case PortKind::AudioIn:
      return "lv2:InputPort, lv2:AudioPort";
    case PortKind::AudioOut:
      return "lv2:OutputPort, lv2:AudioPort";
    case PortKind::CvIn:
      return "lv2:InputPort, lv2:CVPort";
    case PortKind::Control:
      break;
  }
  return "lv2:InputPort, lv2:ControlPort";
}

// One port of a variant; an audio port of a variant with several channels is written once
// per channel, in its stereo group.
std::string PortDescription(const PortInfo& p, const ModuleFacts& facts, const Variant& v,
                            uint32_t channel) {
  // Only audio ports of a variant with more than one channel get a channel suffix. In every other
  // case the table's symbol and name stand unchanged and the channel does not index the suffix
  // tables.
  const bool grouped =
      v.channels > 1 && (p.kind == PortKind::AudioIn || p.kind == PortKind::AudioOut);
  const std::string symbol = std::string(p.symbol) + (grouped ? ChannelSymbol[channel] : "");
  const std::string name = std::string(p.name) + (grouped ? ChannelName[channel] : "");
  std::ostringstream t;
  t << "    [\n        a " << KindClasses(p.kind) << " ;\n        lv2:index "
    << IndexIn(v, p.index, channel) << " ;\n        lv2:symbol " << Quoted(symbol.c_str())
    << " ;\n        lv2:name " << Quoted(name.c_str()) << " ;\n        rdfs:comment "
    << Quoted(p.comment) << " ;\n";
  // The group's URI uses the table's symbol without the channel suffix, so both channels land in
  // one group. It must match a group main() declares, which are #in and #out.
  if (grouped) {
    t << "        pg:group <" << v.uri << "#" << p.symbol << "> ;\n        lv2:designation "
      << (channel == 0 ? "pg:left" : "pg:right") << " ;\n";
  }
  // CV ports pass this test too and get -1 to 1 with default 0 from RangeOf(). Audio ports have no
  // range to state.
  if (p.kind != PortKind::AudioIn && p.kind != PortKind::AudioOut) {
    const PortRange r = RangeOf(facts, p);
    t << "        lv2:default " << Number(r.value) << " ;\n        lv2:minimum "
      << Number(r.minimum) << " ;\n        lv2:maximum " << Number(r.maximum) << " ;\n";
  }
  if (const char* unit = UnitName(p.unit)) t << "        units:unit " << unit << " ;\n";
  // The flags are independent bits, so a port can collect several of these lines. PropModulation
  // has no entry because it adds nothing to the Turtle here; WritePreset() uses it to choose
  // ports.
  const struct {
    PortProperty property;
    const char* turtle;
  } properties[] = {{PropLogarithmic, "lv2:portProperty pprops:logarithmic"},
                    {PropToggled, "lv2:portProperty lv2:toggled"},
                    {PropInteger, "lv2:portProperty lv2:integer, lv2:enumeration"},
                    {PropNotAutomatic, "lv2:portProperty pprops:notAutomatic"},
                    {PropConnectionOptional, "lv2:portProperty lv2:connectionOptional"},
                    {PropEnabledDesignation, "lv2:designation lv2:enabled"},
                    {PropNotOnGui, "lv2:portProperty pprops:notOnGUI"}};
  for (const auto& property : properties) {
    if ((p.properties & property.property) != 0) t << "        " << property.turtle << " ;\n";
  }
  // A port marked as an enumeration needs its choices listed. Orders() is a set, so they come out
  // ascending and without repeats: if requests -2 to 1 all build order 1, it is listed once. The
  // values are always filter orders, so PropInteger fits only a port that selects the order.
  if ((p.properties & PropInteger) != 0) {
    for (int32_t order : facts.Orders()) {
      t << "        lv2:scalePoint [ rdfs:label \"" << order << "\" ; rdf:value " << order
        << " ] ;\n";
    }
  }
  t << "    ]";
  return t.str();
}

// A family's presets apply to every variant of it: the controls are the same.
std::string AppliesTo(const PresetFamily& family) {
  // Builds a comma-separated URI list, such as <a>, <b> for two matching variants. With no match
  // the list is empty and lv2:appliesTo would have no object, so each family needs at least one
  // variant with the same cv flag.
  std::string uris;
  for (const Variant& v : Variants) {
    if (v.cv == family.cv) uris += (uris.empty() ? "<" : ", <") + std::string(v.uri) + ">";
  }
  return uris;
}

// The CV family takes every preset; the family without CV takes only those not marked cv. A plain
// preset is therefore written once for each family, under that family's URI prefix.
bool InFamily(const Preset& preset, const PresetFamily& family) {
  return family.cv || !preset.cv;
}

// A preset's value for every control port of the family but the bypass switch: its own, or
// the port's default.
bool WritePreset(std::ostream& t, const Preset& preset, const PresetFamily& family,
                 const ModuleFacts& facts) {
  // The subject is the family's prefix followed by the preset's id, exactly as main() writes it in
  // the manifest. Change both together, or rdfs:seeAlso leads to a file that does not describe the
  // announced preset.
  t << "<" << family.uriPrefix << preset.id << ">\n    a pset:Preset ;\n    lv2:appliesTo "
    << AppliesTo(family) << " ;\n    rdfs:label " << Quoted(preset.label) << " ;\n    lv2:port";
  bool first = true;
  for (const PortInfo& p : PortTable) {
    // The host's bypass switch is the host's, not part of a sound.
    if (p.kind != PortKind::Control || (p.properties & PropEnabledDesignation) != 0) continue;
    if (!family.cv && (p.properties & PropModulation) != 0) continue;
    const PortRange r = RangeOf(facts, p);
    double value = r.value;
    // The search does not stop at a match, so the last entry for a port wins. An entry for a port
    // skipped above is never looked at.
    for (int i = 0; i < preset.count; ++i) {
      if (preset.values[i].port == p.index) value = preset.values[i].value;
    }
    // Both ends of the range are allowed. The bounds are those read from the module, so a preset
    // is held to what the module keeps, and the first value outside ends the run through main().
    if (value < r.minimum || value > r.maximum) {
      std::fprintf(stderr, "preset %s: %s %g is outside %g to %g\n", preset.id, p.symbol, value,
                   r.minimum, r.maximum);
      return false;
    }
    // The separator goes before each entry but the first, since the number of ports that pass the
    // tests above is not known in advance and Turtle allows no comma after the last object.
    t << (first ? "" : " ,") << "\n        [ lv2:symbol " << Quoted(p.symbol) << " ; pset:value "
      << Number(value) << " ]";
    first = false;
  }
  t << " .\n\n";
  return true;
}

}  // namespace

// Returns 2 for a wrong argument count, 1 for a preset value out of range or a failed output
// stream, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s MODULE.so BUNDLE_DIR BRIDGE_LIBRARY_NAME\n", argv[0]);
    return 2;
  }
  // Declared before the probe, so it is destroyed after it and the library outlives the host
  // object that uses it.
  const hostkit::ModuleLibrary module(argv[1]);
  hostkit::EffectHost probe(module);
  ZelEffect* effect = probe.Load();
  // ReadModuleFacts() needs the properties registered. Its probing leaves the instance with
  // changed settings, so from here on everything is written from the facts and the instance is not
  // used again.
  effect->RegisterProperties();
  const ModuleFacts facts = ReadModuleFacts(effect);

  const std::string bundle = argv[2];
  // The directory must exist, as a file stream does not create it. A failed open is not reported
  // here: the later writes do nothing and the check at the end of main() returns 1.
  std::ofstream manifest(bundle + "/manifest.ttl");
  manifest << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
              "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
              "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n";
  // The manifest stays short, naming each plugin and pointing to the file with the details. Every
  // variant names the same binary, and the relative URIs resolve against the bundle.
  for (const Variant& v : Variants) {
    manifest << "<" << v.uri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << argv[3]
             << "> ;\n    rdfs:seeAlso <brimvale-xf.ttl> .\n\n";
  }
  // The same loops and filter as for presets.ttl below, so that each preset announced here is also
  // described there.
  for (const PresetFamily& family : PresetFamilies) {
    for (const Preset& preset : Presets) {
      if (!InFamily(preset, family)) continue;
      manifest << "<" << family.uriPrefix << preset.id
               << ">\n    a pset:Preset ;\n    lv2:appliesTo " << AppliesTo(family)
               << " ;\n    rdfs:label " << Quoted(preset.label)
               << " ;\n    rdfs:seeAlso <presets.ttl> .\n\n";
    }
  }
  ui::WriteUiManifest(manifest);

  std::ofstream ttl(bundle + "/brimvale-xf.ttl");
  // A Turtle prefix must be declared before its first use, so a new term in PortDescription() may
  // need a line here.
  ttl << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
         "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
         "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
         "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
         "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
         "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
         "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
         "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
         "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
         "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n"
         "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
         "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
         "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";
  for (const Variant& v : Variants) {
    const bool stereo = v.channels > 1;
    // The groups are subjects of their own, so they are closed before the plugin's description
    // opens. The ports and the main input and output refer to them by these URIs.
    if (stereo) {
      ttl << "<" << v.uri << "#in>\n    a pg:InputGroup, pg:StereoGroup ;\n"
          << "    lv2:symbol \"in\" ;\n    lv2:name \"Input\" .\n\n"
          << "<" << v.uri << "#out>\n    a pg:OutputGroup, pg:StereoGroup ;\n"
          << "    lv2:symbol \"out\" ;\n    lv2:name \"Output\" .\n\n";
    }
    // This subject stays open until the full stop after the last port; whatever is added in
    // between must be a predicate that ends in a semicolon.
    ttl << "<" << v.uri << ">\n"
        << "    a lv2:Plugin, lv2:LowpassPlugin, doap:Project ;\n"
        << "    doap:name " << Quoted(v.name) << " ;\n"
        << "    rdfs:comment \"A resonant low-pass filter: a cascade of one to five "
           "second-order sections (12 to 60 dB per octave)"
        << (v.cv ? " with cutoff, Q and gain modulation from CV," : " with")
        << " output-to-input feedback and a dry mix"
        << (stereo ? ", on two channels with one set of controls" : "")
        << ". Enabled, Mute and Order changes cross-fade; a filter that runs away is faded "
           "out and restarted.\" ;\n"
        << "    doap:license <http://opensource.org/licenses/isc> ;\n"
        << "    doap:maintainer [\n        a foaf:Person ;\n"
           "        foaf:name \"The Brimvale-XF developers\"\n    ] ;\n"
        << "    doap:release [ doap:revision \"" << BRIMVALE_VERSION << "\" ] ;\n"
        << "    lv2:minorVersion " << LV2MinorVersion << " ;\n    lv2:microVersion "
        << LV2MicroVersion << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable, work:schedule, opts:options, urid:map, "
           "log:log ;\n"
        << "    lv2:extensionData work:interface ;\n"
        << "    opts:supportedOption bufsz:maxBlockLength ;\n";
    if (stereo) {
      ttl << "    pg:mainInput <" << v.uri << "#in> ;\n    pg:mainOutput <" << v.uri << "#out> ;\n";
    }
    ui::WriteUiLink(ttl);
    ttl << "    lv2:port\n";
    bool first = true;
    for (const PortInfo& p : PortTable) {
      if (!Has(v, p.index)) continue;
      const bool audio = p.kind == PortKind::AudioIn || p.kind == PortKind::AudioOut;
      // A stereo variant writes each audio port twice, channel 0 as left and 1 as right, but each
      // control or CV port once, as the channels share it.
      for (uint32_t c = 0; c < (audio ? v.channels : 1); ++c) {
        ttl << (first ? "" : " ,\n") << PortDescription(p, facts, v, c);
        first = false;
      }
    }
    ttl << " .\n\n";
  }

  std::ofstream presets(bundle + "/presets.ttl");
  presets << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n";
  for (const PresetFamily& family : PresetFamilies) {
    for (const Preset& preset : Presets) {
      // A failure stops at once with presets.ttl incomplete and the other two files already
      // written, so a build must heed the exit code.
      if (InFamily(preset, family) && !WritePreset(presets, preset, family, facts)) return 1;
    }
  }
  // A stream's failed state persists, so this one test covers the opening of each file and the
  // writes seen to fail so far.
  return manifest && ttl && presets ? 0 : 1;
}
